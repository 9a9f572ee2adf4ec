#pragma once
// Developing leaves (unit SondalLib). A leaf of a painting carries a pigment
// command, its SproutCmd; developing the leaf runs it. The leaf grows a new
// leaf, its sprout, which takes the leaf's shape (its alpha, blurred by the
// leaf's diffusion) and fills it with a colour, a smeared blot, a rubbing of
// a picture of the scene, or the board's own picture under the leaf,
// defocused, smeared or turned into a relief; the leaf itself becomes the
// hidden seed. The steps are methods of TQldSondalCel
// (board/SondalLibCel.h); this header holds the table of commands.
//
//   command                  step                          source
//   "Color"                  DevelopColor                  -
//   "BlotColor"              DevelopBlotColor              -
//   "Frottage", "FrottageBP" DevelopFrottage               "org", "backpaper"
//   "DefocusA", "DefocusR"   DevelopDefocus                the board under "org"
//   "BlotFltrA", "BlotFltrR" DevelopBlotFilter             the board under "org"
//   "OrmConvexA", "...R"     DevelopOrmConvex              the board under "org"
//   "Constant"               the leaf itself, trimmed      -
//   anything else            nothing ("nop", "NibStroke", "Chunk")
//
// The blur amount is the leaf's Diffusion, or 0 for the diffuse mode "S";
// the mode "S+A" multiplies the blurred shape by the sprout's first alpha,
// so that the feathering stays inside the leaf's edge.
//
// A step that cannot run (no source, no org picture, no board, or a leaf
// lying wholly off the source) answers False before anything changes; a
// step that answers True has grown its sprout. Random numbers (colour
// jitter, smears, the slide-in's direction) come from the program's one
// generator in the order the steps draw them.

#include <cstdint>
#include <string_view>

namespace SondalLib {

// The border a develop step gives the sprout around its seed, in pixels.
constexpr int32_t SproutMargin = 200;

// Whether Command is one a leaf develops ("Constant" included).
bool IsDevelopCommand(std::string_view Command);

} // namespace SondalLib
