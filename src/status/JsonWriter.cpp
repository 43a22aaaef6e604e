#include "status/JsonWriter.h"

#include "status/VisibleText.h"

std::string JsonQuoted(const std::string& text) {
  std::string out = "\"";
  TVisibleRun run;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // JSON's own escapes for its syntax and the common controls; every other hidden
    // control (valid in JSON as it is, but a terminal or a viewer acts on it) as "\u".
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      i = AppendVisible(text, i, out, run);
      continue;
    }
    run.Marks = 0;
    ++i;
  }
  return out + "\"";
}

void TJsonWriter::Separate() {
  if (FAfterKey) {
    FAfterKey = false;
    return;
  }
  if (!FFirst.empty()) {
    if (!FFirst.back()) FText += ',';
    FFirst.back() = false;
  }
}

TJsonWriter& TJsonWriter::BeginObject() {
  Separate();
  FText += '{';
  FFirst.push_back(true);
  return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
  FText += '}';
  FFirst.pop_back();
  return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
  Separate();
  FText += '[';
  FFirst.push_back(true);
  return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
  FText += ']';
  FFirst.pop_back();
  return *this;
}

TJsonWriter& TJsonWriter::Key(const std::string& key) {
  Separate();
  FText += JsonQuoted(key) + ':';
  FAfterKey = true;
  return *this;
}

TJsonWriter& TJsonWriter::String(const std::string& text) {
  Separate();
  FText += JsonQuoted(text);
  return *this;
}

TJsonWriter& TJsonWriter::Number(std::int64_t number) {
  Separate();
  FText += std::to_string(number);
  return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
  Separate();
  FText += value ? "true" : "false";
  return *this;
}

TJsonWriter& TJsonWriter::Null() {
  Separate();
  FText += "null";
  return *this;
}
