// Item-script lines and SetScript on any bytes. The line syntax: every
// statement cut from the script parses, and arguments that the writer can
// write come back from a written call as they were. SetScript: read as
// files are (inside a reader's fault scope) it never raises; read as the
// program's own script it takes effect or raises EConvertError or EQuelde.
// Either way what was read writes, and the written script reads back to the
// same script.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QueldeScript.h"
#include "items/Quelda.h"

namespace {

void CheckLineSyntax(std::string_view Script) {
  std::vector<std::string> statements;
  Quelda::SplitStatements(Script, statements);
  std::vector<std::string> args;
  for (const std::string& st : statements) {
    if (st.empty()) std::abort();
    const std::string keyword(Quelda::StatementKeyword(st));
    for (int32_t n = 0; n <= 3; ++n) QueldeLow::ParseCall(keyword, n, st, args);
    // Arguments that each read back alone read back together.
    std::vector<QueldeLow::TArg> out;
    std::vector<std::string> kept;
    for (const std::string& a : args)
      if (Quelda::ReadsBack(a, false)) {
        out.emplace_back(a);
        kept.push_back(a);
      }
    const std::string call = QueldeLow::FormatCall("k", out, 3);
    std::vector<std::string> back;
    if (!QueldeLow::ParseCall("k", static_cast<int32_t>(kept.size()), call, back) || back != kept) std::abort();
  }
}

std::string ScriptOf(TQuelda* Item) {
  try {
    return Item->GetScript();
  } catch (...) {
    std::abort();  // what was read must write
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view script(reinterpret_cast<const char*>(Data), Size);
  CheckLineSyntax(script);

  auto item = TQuelda::New();
  {
    Quelda::TScriptFaults faults("fuzz");
    try {
      item->SetScript(script);
    } catch (...) {
      std::abort();
    }
  }
  const std::string written = ScriptOf(item.get());
  if (!Low::IsValidUtf8(written)) std::abort();
  auto again = TQuelda::New();
  try {
    again->SetScript(written);
  } catch (...) {
    std::abort();  // what the writer writes, the reader reads
  }
  if (ScriptOf(again.get()) != written) std::abort();

  auto strict = TQuelda::New();
  try {
    strict->SetScript(script);
  } catch (const EConvertError&) {
  } catch (const EQuelde&) {
  }
  ScriptOf(strict.get());
  return 0;
}
