#pragma once
// Breeding and replay (unit SondalLib). A board (the child) paints itself
// from one or two other boards (the parents): their chunks are collected,
// possibly crossed, and replayed onto the child one leaf per step of the
// board, each leaf warped from the parent's base mesh onto the child's and
// developed again with its pigment command. The board's methods
// (Monogenesis, Gamogenesis, RandomBreed, FullAutoStep, ReplayLeaf in
// board/SondalLibBoard.h) drive the run; this header holds what they decide
// by rule, so that it can be looked at without a board.
//
// Crossing two chunk lists (Breed): every chunk of the first parent is
// taken, except that each name both parents carry comes whole from one
// parent or the other (one draw of Random(2) per shared name, in the first
// parent's order); then the shorter list is spread evenly among the longer
// one by a 32-bit float accumulator, and the chunks whose name holds
// "FOUNDATION" (ignoring ASCII case) go first.
//
// The mask cache. Warping a leaf through two meshes visits every
// quadrilateral of the fine grid; the quadrilaterals that met the leaf's
// picture form its mask, kept as lines of "1" and "0" in a ".hit" file named
// by the leaf's picture and the source mesh's file (cel00003.png and
// BaseMesh.msh give cel00003BaseMesh.hit, beside the picture). The mask
// depends on where the leaf's pixels are, so the file ends with a line that
// records the leaf it was built for (position, size and a digest of its
// pixels); a mask is reused only for the leaf as it is now, with every line
// of the right length, and not older than the mesh's file. Any other file
// (older, damaged, without the record, of another leaf) is built again.

#include <cstdint>
#include <string>
#include <string_view>

#include "board/SondalLibLeaves.h"
#include "foundation/QueldeText.h"

namespace SondalLib {

// ---- Crossing ---------------------------------------------------------------------

// R := the cross of C1 and C2 as above, every chunk of R Complete. Raises
// EQuelde "Breed1 err" when choosing fails and "Breed2 err" when merging
// does.
void Breed(const TChunks& C1, const TChunks& C2, TChunks& R);

// ---- Replay decisions -------------------------------------------------------------

// How a parent leaf travels to the child, by its command and state:
//   command \ state                     "Seed"       "Sprout"          other
//   "Color"                             Fine (1)     Skip              Fine
//   "Frottage", "FrottageBP", the A     Skip         ConstantFine      Fine
//     forms, "NibStroke", "Constant"
//   the R forms, "BlotColor"            Coarse       Skip              Skip
//   "Chunk"                             Chunk        Chunk             Chunk
//   anything else                       Skip         Skip              Skip
// (1) Coarse when the diffuse mode is "A". Fine samples 3 x 3 per pixel,
// coarse once. ConstantFine replays fine after the parent leaf's command
// became "Constant": its finished picture travels, not its seed.
enum class TReplay : uint8_t { Skip, Fine, Coarse, ConstantFine, Chunk };
TReplay ReplayKind(std::string_view Command, std::string_view State, std::string_view DiffuseMode);

// ---- Paper decorations ------------------------------------------------------------

// What the run does to the back paper after the chunk Index (of Leaves
// leaves) is done, drawn from the random generator in this order:
//   index 0: Random(12): 0..2 a light tint (each of red, green, blue 230 +
//     Random(25)), 3..9 a colour (three Random(256)), 10 white, 11 black;
//     the paper wiped with it;
//   index 1, 2: Random(5): 0..2 relief kind 1, 3 kind 2, 4 kind 3;
//   index 3 on, only for a chunk of more than 3 leaves: Random(16): 0..2
//     kind 1, 3 kind 2, 4 kind 3, 5..15 a colour (three Random(256)) blended
//     over the paper at Random x 0.6.
struct TPaperDecoration {
  enum class TKind : uint8_t { None, Wipe, Relief, Fill };
  TKind Kind = TKind::None;
  uint32_t Color = 0;      // Wipe, Fill (red in the lowest byte)
  int32_t ReliefKind = 0;  // Relief: MakeBackPaper's kind
  double Opacity = 0;      // Fill
};
TPaperDecoration ChoosePaperDecoration(int32_t Index, size_t Leaves);

// ---- The mask cache ----------------------------------------------------------------

// The leaf a mask was built for.
struct TLeafStamp {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t W = 0;
  int32_t H = 0;
  uint32_t Digest = 0;  // of the picture's pixels
  bool operator==(const TLeafStamp&) const = default;
};
// The stamp of a picture W x H (ARGB rows, back to back) placed at (X, Y).
TLeafStamp StampOf(int32_t X, int32_t Y, const TPixelMapARGB& Map);

// The ".hit" file of a leaf's picture file and a mesh file; empty when
// either name is empty.
std::string HitFileName(const std::string& PictureFile, const std::string& MeshFile);

// The mask of Hit for a mesh of CellsX by CellsY cells whose file is
// MeshFile, into Mask; false (Mask empty) unless the file holds a whole mask
// of that grid recorded for Stamp and is not older than MeshFile.
bool ReadMask(const std::string& Hit, const std::string& MeshFile, int32_t CellsX, int32_t CellsY,
              const TLeafStamp& Stamp, TsText& Mask);
// Mask and the record of Stamp written to Hit through the safe writer.
// Raises EFileError when it cannot be written.
void WriteMask(const std::string& Hit, const TsText& Mask, const TLeafStamp& Stamp);

} // namespace SondalLib
