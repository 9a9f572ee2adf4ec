// Formatting and parsing a realistic layout text: 10,000 items, each with a
// name, a size, a float position, a colour and two attributes.

#include <benchmark/benchmark.h>

#include "foundation/Low.h"
#include "foundation/QueldeLow.h"

using namespace QueldeLow;

namespace {

constexpr int kItems = 10000;

// Values vary with the index yet stay repeatable: item 0 is IMG_1000.jpg, 160 x 120 at (-2000.125,
// 33.3), with the caption "Tokyo (2000)". The moduli keep widths within 160 to 196 and heights
// within 120 to 142.
std::string ItemLine(int i) {
  std::string line = "  qldpic ";
  line += FormatCall("name", {ShortStr("IMG_" + std::to_string(1000 + i) + ".jpg")}, 2);
  line += FormatCall("size", {160.0 + i % 37, 120.0 + i % 23}, 2);
  line += FormatCall("posf", {i * 0.731 - 2000.125, i * -1.417 + 33.3}, 2);
  line += FormatCall("color", {int32_t(0x00336699 + i)}, 2);
  line += FormatCall("atrb", {TArg("caption"), ShortStr("Tokyo (" + std::to_string(2000 + i % 20) + ")")}, 2);
  line += FormatCall("atrb", {TArg("rating"), ShortStr(std::to_string(i % 5))}, 2);
  return line;
}

std::string LayoutText() {
  std::string text;
  for (int i = 0; i < kItems; ++i) {
    text += ItemLine(i);
    text += "\r\n";
  }
  return text;
}

// Splits a script into statements at ";" outside double quotes and applies
// each one, as an item reading its script would.
struct ParsedItem {
  std::string name;
  double w = 0, h = 0, x = 0, y = 0;
  int32_t color = 0;
  int atrbs = 0;
};

// The calls are tried in turn, so an "atrb" statement fails four matches before its own. A
// statement that matches none leaves the item unchanged.
void ApplyStatement(std::string_view st, ParsedItem& item, std::vector<std::string>& args) {
  if (ParseCall("name", 1, st, args)) {
    item.name = Low::StripQuotes(args[0]);
  } else if (ParseCall("size", 2, st, args)) {
    TryStrToFloat(args[0], item.w);
    TryStrToFloat(args[1], item.h);
  } else if (ParseCall("posf", 2, st, args)) {
    TryStrToFloat(args[0], item.x);
    TryStrToFloat(args[1], item.y);
  } else if (ParseCall("color", 1, st, args)) {
    TryStrToInt(args[0], item.color);
  } else if (ParseCall("atrb", 2, st, args)) {
    ++item.atrbs;
  }
}

// The caller's args vector serves every statement, so its storage can be reused.
void ParseScript(std::string_view script, ParsedItem& item, std::vector<std::string>& args) {
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    // A quote only flips the state; there is no escape handling, so a semicolon counts as a
    // separator after an even number of quotes.
    if (c == '"') quoted = !quoted;
    else if (c == ';' && !quoted) {
      // The length i + 1 - start keeps the semicolon in the statement. Text after the last
      // semicolon is not applied.
      ApplyStatement(script.substr(start, i + 1 - start), item, args);
      start = i + 1;
    }
  }
}

void BM_FormatLayout(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = LayoutText();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_FormatLayout)->Unit(benchmark::kMillisecond);

void BM_ParseLayout(benchmark::State& state) {
  // Built before the loop, so formatting is not timed here.
  const std::string text = LayoutText();
  std::vector<std::string> args;
  // One item takes every line: later values overwrite earlier ones, while atrbs keeps counting
  // across lines and passes.
  ParsedItem item;
  for (auto _ : state) {
    std::string_view all(text);
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find("\r\n", pos);
      if (end == std::string_view::npos) end = all.size();
      std::string_view line = all.substr(pos, end - pos);
      // For "  qldpic name", s is 2 and sp is 8, so the script starts at 9.
      size_t s = line.find_first_not_of(' ');
      size_t sp = line.find(' ', s);
      ParseScript(line.substr(sp + 1), item, args);
      pos = end + 2;
    }
    benchmark::DoNotOptimize(item);
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ParseLayout)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
