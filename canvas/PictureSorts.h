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
// an Id that holds a blank or a tab is written in double quotes (the runner
// takes them off). Every other Id is written as it is.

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

// Sorts Keyed by KeyLess, stably, and gives the items in that order.
void SortKeyed(std::vector<TKeyed>& Keyed, TQlds& Items);

// The text "eto" sorting gives a picture: Year read as an integer (1 when it
// is not one) mod 12 in decimal, with a minus sign for a negative year,
// followed by Ndc.
std::string EtoText(std::string_view Year, std::string_view Ndc);

// Id as one token of a script line.
std::string ScriptId(const std::string& Id);
// "link " + both Ids as tokens, CR LF.
void AppendLinkLine(std::string& Script, const std::string& FromId, const std::string& ToId);

} // namespace PictureSorts
