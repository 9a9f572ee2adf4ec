// TFolderView2: the camera's moves toward items, links and the whole scene.
// The camera itself (the eased move toward CameraTarget, one step per timer
// tick) comes with its own unit; until then these moves stay where they are.

#include "canvas/FolderView2.h"

void TFolderView2::GoHomePosition(bool) {}
void TFolderView2::ZoomHalfway() {}
void TFolderView2::ZoomToAll() {}
void TFolderView2::ZoomToNeighbourhood(TQuelda*) {}
void TFolderView2::ZoomToItem(TQuelda*) {}
void TFolderView2::ZoomToLink(TQuelda*) {}
void TFolderView2::ShowItemInfo(TQuelda*) {}
