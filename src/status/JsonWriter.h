// A small JSON writer for the one report /status writes: objects, arrays, texts, whole
// numbers, booleans and null. Texts are escaped so that any parser reads back what was
// given; bytes that are no UTF-8 become U+FFFD, so the output is always UTF-8, and every
// control a terminal or a renderer acts on (status/VisibleText.h) is a "\u" escape.
// fuzz/JsonFuzz.cpp checks that against a real parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TJsonWriter {
 public:
  TJsonWriter& BeginObject();
  TJsonWriter& EndObject();
  TJsonWriter& BeginArray();
  TJsonWriter& EndArray();
  TJsonWriter& Key(const std::string& key);  // inside an object, before each value
  TJsonWriter& String(const std::string& text);
  TJsonWriter& Number(std::int64_t number);
  TJsonWriter& Bool(bool value);
  TJsonWriter& Null();

  const std::string& Text() const { return FText; }

 private:
  void Separate();
  std::string FText;
  std::vector<bool> FFirst;  // one a level open: no value written in it yet
  bool FAfterKey = false;
};

// The text as a JSON string, quotes included.
std::string JsonQuoted(const std::string& text);
