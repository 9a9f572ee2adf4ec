#pragma once
// Pieces of the item-script language shared by every item class: the
// framework's exception, cutting a script into statements, and writing
// string arguments that are sure to read back as they were.
//
// A statement is keyword(arg, ...); (the line syntax is QueldeLow::ParseCall
// and QueldeLow::FormatCall). Scripts are cut at ";" outside double quotes.
// String arguments are never escaped, so a value that the reader could not
// give back unchanged (a double quote inside a quoted value, a line break
// anywhere, a bare value that would split into several arguments) is refused
// by the writer with EQuelde instead of being written wrong.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/QueldeScript.h"

// The exception of the item framework ("have children error", values that
// cannot be written into a script).
class EQuelde : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace Quelda {

// The statements of Script in order: cut at every ";" that is not inside
// double quotes, blanks and tabs around each removed, empty ones dropped.
void SplitStatements(std::string_view Script, std::vector<std::string>& Statements);

// The keyword of a statement: its text up to the first tab, blank or "(",
// after leading blanks.
std::string_view StatementKeyword(std::string_view Statement);

// Whether Value, written as the only argument of a statement (in double
// quotes when Quoted), reads back as exactly that value.
bool ReadsBack(std::string_view Value, bool Quoted);

// Arguments for QueldeLow::FormatCall that raise EQuelde (naming Keyword)
// when the value would not read back: QuotedArg writes "Value", BareArg
// writes Value as it stands.
QueldeLow::TArg QuotedArg(std::string_view Keyword, std::string_view Value);
QueldeLow::TArg BareArg(std::string_view Keyword, std::string_view Value);

} // namespace Quelda
