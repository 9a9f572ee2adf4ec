// TFolderView2: the value of a key for a picture: its file's name, path and
// time, or a value of its own "qldkeys" description section. The reading
// itself is PictureOps::TKeyReader's, which the sorts make once per key.

#include "canvas/FolderView2.h"
#include "canvas/PictureOps.h"

std::string TFolderView2::GetKeyValue(const TQuelda* Item, std::string_view Key) {
  std::string value;
  PictureOps::TKeyReader(Key).Read(Item, value);
  return value;
}
