// Fuzzes the escaping of the JSON writer /status /json uses. An input is split at each
// 0xFE byte into texts, written as the keys and values of one object and one array. A
// real parser (nlohmann-json) must read it back; a text that is well-formed UTF-8 (as the
// parser itself judges, when asked to write it) must come back byte for byte, and one that
// is not must come back as valid UTF-8; and no character a terminal or a renderer acts on or
// shows as nothing, and no combining mark after the first few of a run
// (tests/support/HiddenCharacters.h), may be in the output raw. Any disagreement aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "HiddenCharacters.h"
#include "status/JsonWriter.h"

namespace {

bool WellFormed(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

[[noreturn]] void Fail(const char* what, const std::string& json) {
  std::fprintf(stderr, "JsonFuzz: %s\n%s\n", what, json.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> texts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE)
      texts.emplace_back();
    else
      texts.back().push_back(static_cast<char>(data[i]));
  }
  TJsonWriter writer;
  writer.BeginObject();
  for (std::size_t i = 0; i < texts.size(); ++i)
    writer.Key(std::to_string(i) + texts[i]).String(texts[i]);
  writer.Key("all").BeginArray();
  for (const auto& text : texts) writer.String(text).Number(static_cast<std::int64_t>(text.size()));
  writer.EndArray().EndObject();

  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(writer.Text());
  } catch (const nlohmann::json::exception&) {
    Fail("the parser refuses what the writer wrote", writer.Text());
  }
  if (TestNames::AnyHidden(writer.Text(), [](const std::string&, std::size_t) { return false; }))
    Fail("a control is in the output raw", writer.Text());
  const auto& all = parsed.at("all");
  if (!parsed.is_object() || parsed.size() > texts.size() + 1 || all.size() != 2 * texts.size())
    Fail("the shape differs", writer.Text());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string back = all.at(2 * i).get<std::string>();
    if (WellFormed(texts[i]) ? back != texts[i] : !WellFormed(back))
      Fail("a text came back changed", writer.Text());
    if (all.at(2 * i + 1).get<std::int64_t>() != static_cast<std::int64_t>(texts[i].size()))
      Fail("a number came back changed", writer.Text());
  }
  return 0;
}
