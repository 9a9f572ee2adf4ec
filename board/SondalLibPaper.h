#pragma once
// The back paper and the base mesh of the drawing board (unit SondalLib).
// The board's methods of that section (board/SondalLibBoard.h) live in
// SondalLibPaper.cpp; here are the checks they share with the replay.
//
// The back paper is a picture right above org and below the leaves; its
// opacity decides how much of org shows through. It is made from a colour or
// from the board's own view, and kept in the board folder as
// "backpaper.jpg". The base mesh is a face mesh over org that describes the
// picture's geometry; the board's picture and leaves can be warped from one
// board's mesh onto another's. It is kept in the board folder as
// "BaseMesh.msh"; a "BaseMesh.msh" beside the picture is a template that new
// boards read and never write.
//
// Warps and mixes need two meshes of one grid: a mesh without a grid, or of
// other divisions, would warp nothing (and a picture wiped for the warp would
// stay blank), so every operation asks MeshesCanWarp before it changes
// anything.

#include <string>

class TQldMeshDraft;

namespace SondalLib {

// The board folder's names of the two items' files.
inline constexpr const char* BackPaperFileName = "backpaper.jpg";
inline constexpr const char* BaseMeshFileName = "BaseMesh.msh";

// Whether a mesh warp from Src onto Dst can run: both meshes there, each
// with a grid, of the same divisions, within what a mesh copy takes. False
// with the reason in Why (for the daily log) otherwise.
bool MeshesCanWarp(const TQldMeshDraft* Src, const TQldMeshDraft* Dst, std::string& Why);

} // namespace SondalLib
