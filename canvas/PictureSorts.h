#pragma once
// How the picture operations of the folder canvas sort, and how they write
// chain scripts. Every sort of pictures goes through one comparator (ASCII
// letters folded, then byte values, as names are compared) and is stable,
// so pictures with equal keys keep their tree order. The sorts and chain
// scripts themselves are members of TFolderView2, in canvas/PictureSorts.cpp.
//
// A chain script is a text of lines "link " + Id + " " + Id, each ending in
// CR LF, that the script runner of the main window carries out; it cuts a
// line into tokens at blanks and takes a token in double quotes as one, so
// every Id is written in double quotes (the runner takes them off), as item
// scripts write their short strings: nothing inside is escaped. An Id that
// a quoted token cannot hold (none at all, a double quote, a line break, a
// NUL byte or bytes that are not UTF-8) is left out of the script, logged.

#include <string>
#include <string_view>
#include <vector>

#include "items/QueldaTree.h"

namespace PictureSorts {

// The order of every sort: Low::CompareText(A, B) < 0.
bool KeyLess(std::string_view A, std::string_view B);

// An item and the text it is sorted by.
struct TKeyed {
  std::string Key;
  TQuelda* Item = nullptr;
};

// Sorts Keyed by KeyLess, stably, and gives the items in that order (the
// keys are left upper-cased).
void SortKeyed(std::vector<TKeyed>& Keyed, TQlds& Items);

// The text "eto" sorting gives a picture: Year read as an integer (1 when it
// is not one) mod 12 in decimal, with a minus sign for a negative year,
// followed by Ndc.
std::string EtoText(std::string_view Year, std::string_view Ndc);

// Whether Id can stand in a script line as one quoted token that reads
// back as Id.
bool ScriptHoldsId(std::string_view Id);
// Id as one token of a script line: in double quotes.
std::string ScriptId(std::string_view Id);
// "link " + both Ids as tokens, CR LF. False, with nothing appended, when a
// script cannot hold one of the Ids.
bool AppendLinkLine(std::string& Script, const std::string& FromId, const std::string& ToId);
// Items without those whose Id a script cannot hold, each left out logged
// with What (the script being made).
TQlds ScriptableItems(const TQlds& Items, std::string_view What);

} // namespace PictureSorts
