// The JSON writer against a real parser (nlohmann-json, for the tests only): texts that
// need escaping, bytes that are no UTF-8, and the nesting of objects and arrays; and the
// report's findings as /status /json writes them.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "constants/WindowsUpdateNames.h"
#include "os/WinValues.h"
#include "status/JsonWriter.h"
#include "status/StatusJson.h"
#include "status/StatusVerdict.h"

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

// The guide: `key` is "the registry key, `null` for the service". A script that reads it
// must not find a key below HKLM for a finding about the service.
TEST(StatusJson, AFindingsKeyIsItsRegistryKeyAndNullForTheService) {
  TStatusReadings readings;
  readings.ServiceName = "QuiventhalmorService";
  readings.Service.Presence = TServiceReading::TPresence::NotRegistered;
  readings.Policies.Gp.Path = WuNames::PolicyKey;
  TValueRead on;
  on.Kind = TValueRead::TKind::Dword;
  on.Type = Win::RegDword;
  on.Number = 1;
  readings.Policies.Gp.Values[WuNames::SetEDURestart] = on;

  const auto json = nlohmann::json::parse(ReportJson(readings, JudgeStatus(readings)));
  std::map<std::string, nlohmann::json> keys;
  for (const auto& finding : json.at("findings")) keys[finding.at("code")] = finding.at("key");
  ASSERT_EQ(keys.count("service-not-registered"), 1u) << json.dump();
  ASSERT_EQ(keys.count("policy-edu-restart"), 1u) << json.dump();
  EXPECT_TRUE(keys["service-not-registered"].is_null()) << keys["service-not-registered"];
  EXPECT_EQ(keys["policy-edu-restart"], std::string("HKLM\\") + WuNames::PolicyKey);
}

}  // namespace
