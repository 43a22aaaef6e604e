// The JSON writer against a real parser (nlohmann-json, for the tests only): texts that
// need escaping, bytes that are no UTF-8, and the nesting of objects and arrays.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "status/JsonWriter.h"

namespace {

TEST(JsonWriter, WhatItWritesParsesBackToWhatWasGiven) {
  const struct {
    std::string Given;
    std::string Parsed;  // UTF-8
  } cases[] = {
      {"plain", "plain"},
      {"C:\\Program Files\\\"Q\"", "C:\\Program Files\\\"Q\""},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\x01\x1f\x7f\r\n\t", "\x01\x1f\x7f\r\n\t"},
      {"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xff", "\xef\xbf\xbd"},                  // no UTF-8 byte at all
      {"\xc3", "\xef\xbf\xbd"},                  // cut short
      {"\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},  // cut after its second byte
      {std::string("\xe2\x82") + "a", std::string("\xef\xbf\xbd\xef\xbf\xbd") + "a"},  // then ASCII
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                                        // overlong
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                  // a surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    TJsonWriter json;
    json.BeginObject().Key(c.Given).String(c.Given).Key("list").BeginArray();
    json.Number(-1).Bool(true).Null().BeginObject().EndObject().BeginArray().EndArray();
    json.EndArray().EndObject();
    const auto parsed = nlohmann::json::parse(json.Text());
    ASSERT_EQ(parsed.size(), 2u) << json.Text();
    EXPECT_EQ(parsed.at(c.Parsed).get<std::string>(), c.Parsed) << json.Text();
    EXPECT_EQ(parsed.at("list").dump(), "[-1,true,null,{},[]]");
  }
}

}  // namespace
