#pragma once
// The QldIo unit: file utilities, text between marker lines, numbered names,
// the daily log, URLs and HTTP fetch, and picture files.

#include "foundation/QldIoFiles.h"
#include "foundation/QldIoHttp.h"
#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"
