#pragma once
// The mesh file of the face mesh (unit QldDrafter), as text: the lines
//
//   System=Quelda
//   version=1.0
//   drafter=FaceMesh
//   name=<the item's name>
//   xdiv=<cells across>
//   ydiv=<cells down>
//   MeshData
//   <one tag line per place, rows 0..ydiv, within each row columns 0..xdiv>
//   Connector
//   <one connector line per connector, in the mesh's order>
//
// A tag line is "column,row,X,Y,Selected,KeepSelected,Radius,OwnerFlag1,
// OwnerFlag2,Id", a connector line "k,Width,Weight,Kind". Integers in
// decimal, Booleans -1 and 0 (any other number reads as True), floats with
// at most 15 significant digits (a 32-bit weight from its exact value).
// The file is written with CR LF; CR, LF and CR LF read.
//
// The reader takes outside text. It parses the whole text into a TMeshText
// before any mesh is touched, and lets nothing in that the mesh could not
// hold or write back: divisions outside 1..MaxDivisions read nothing, and
// a line with a field that is not a finite number, or whose place lies
// outside the grid, is skipped like a missing line. Each skipped or missing
// line is a fault: a file with faults is damaged, and its owner keeps a
// copy before it writes over it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/QueldeText.h"
#include "foundation/TagNet.h"

namespace QldDrafter {

// The most cells a mesh has a side.
constexpr int32_t MaxDivisions = 256;
// The most bytes a mesh file is read from: well above the largest file of a
// mesh of MaxDivisions a side. A larger file is no mesh file.
constexpr int64_t MaxMeshFileBytes = int64_t{64} << 20;

// Connectors of a mesh of XDiv by YDiv cells: the straight ones of every
// row and column and two diagonals a cell.
int64_t MeshConnectorCount(int32_t XDiv, int32_t YDiv);

struct TMeshTagLine {
  bool Present = false;
  double X = 0, Y = 0;
  bool Selected = false, KeepSelected = false;
  int32_t Radius = 0;
  bool OwnerFlag1 = false, OwnerFlag2 = false;
  int32_t Id = 0;
};

struct TMeshConnectorLine {
  bool Present = false;
  int32_t Width = 0;
  float Weight = 0;
  int32_t Kind = 0;
};

// A mesh file as read.
struct TMeshText {
  bool IsMesh = false;       // "drafter" is exactly "FaceMesh"
  bool Divisions = false;    // "xdiv" and "ydiv" are whole numbers in 1..MaxDivisions
  int32_t XDiv = 0, YDiv = 0;
  bool HasName = false;      // a "name" that a script can hold (none reads as empty)
  std::string Name;
  // By place: [row * (XDiv + 1) + column], and by index; sized only with
  // Divisions.
  std::vector<TMeshTagLine> Tags;
  std::vector<TMeshConnectorLine> Connectors;
  int64_t Faults = 0;        // lines skipped or missing, a name refused

  // A mesh file that reads whole.
  bool Sound() const { return IsMesh && Divisions && Faults == 0; }
};

// Reads the lines of a mesh file (see above).
void ParseMeshText(std::span<const std::string_view> Lines, TMeshText& Mesh);
// The same on a file's decoded text.
void ParseMeshText(std::string_view Text, TMeshText& Mesh);

// The header lines up to "MeshData" (the seven first lines). Raises EQuelde,
// adding nothing, for a name that a script could not hold.
void AppendMeshHeader(std::string_view Name, int32_t XDiv, int32_t YDiv, TsText& Lines);
// The line of the tag at (Column, Row), appended to S or on its own.
void AppendMeshTagLine(std::string& S, int32_t Column, int32_t Row, const TTag& Tag);
std::string MeshTagLine(int32_t Column, int32_t Row, const TTag& Tag);
// The line of connector K, likewise.
void AppendMeshConnectorLine(std::string& S, int64_t K, const TTagConnector& Connector);
std::string MeshConnectorLine(int64_t K, const TTagConnector& Connector);

} // namespace QldDrafter
