#pragma once
// The picture cache (unit ImageCash). Every picture a scene shows is kept in
// a few renditions of falling size, its levels, on disk and in memory: the
// 32 x 32, 256 x 256 and 800 x 800 thumbnails ("tn0032", "tn0256" PNG files,
// "tn0800" JPEG files, each sized by area at the picture's aspect) and the
// picture itself, the source level. A small info file per picture gives its
// size without decoding it. A request names where the picture goes and the
// scale of the target, and is answered with the smallest level big enough;
// levels in memory are held under a byte limit by least-recently-used
// eviction.
//
//  TCashBank  configuration, the level table and every live pack; the
//             program has one (ImageCash::Bank()).
//  TCashPack  the levels of one picture file, owned by its picture item.
//  TCashStep  one level of one pack.
//
// Two requests:
//  - GetImage waits: the first request reads the picture, writes every
//    smaller level and the info file, and loads or makes the level it needs.
//  - RequestImage does not wait: it answers the best level in memory now (or
//    the placeholder) and queues the reading or making of the level that
//    fits. TCashBank::Tick, called on the main thread (the main timer), takes
//    finished levels into memory, hands queued work to a pool of worker
//    threads, and reports which packs changed (their OnChange fires; the
//    changed packs are returned). A later RequestImage then answers the new
//    level. What it answers is the same bytes GetImage would have answered,
//    and the files are the same bytes.
//
// The waiting pictures are kept in the order they are served in: what the
// screen shows first, in reading order (the top row first, each row from
// the left), then what lies outside the screen, nearest first. A request
// places its picture (TCashSpot) and a new view area (TCashBank::ShowArea)
// moves the pictures of that view between the two; nothing is sorted per
// tick. Decodes in flight on the workers hold at most DecodeBudget bytes
// (one always may).
//
// A picture is decoded for its levels at the largest reduced JPEG scale
// (1/8, 1/4, 1/2) that still holds its largest level, by both requests
// alike (they run the same routine); so a JPEG of more pixels than a map
// may hold still gets its levels, and only a request for the picture
// itself is refused.
//
// Threads: banks, packs, levels and their maps belong to the main thread.
// Workers get a copy of what a job needs (file names, the level table, the
// request) and give back new maps; they touch no pack, no item, no Qt and no
// global state, and they do not log (the tick writes their messages to the
// daily log).
//
// Files, for the picture /p/cat.jpg and the level tn0256:
//  - local form: /p/_qldcache/tn0256/cat.jpg.png, used when /p/_qldcache
//    exists or UseSystemFolder is off;
//  - system form: <SystemFolder>/tn0256/local/p/cat.jpg.png.
// A level file keeps the picture's whole name, so cat.jpg and cat.png never
// share one. Info files lie under the level name "info" with the extension
// "txt" and name the picture they describe. Every file is written through a
// temporary file renamed into place.
//
// Times are file modification times in whole seconds since 1970; -1 is "none".

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "items/ImageCashFiles.h"

class TCashBank;
class TCashPack;
class TCashWorkers;
struct TCashJob;
struct TCashOpening;
struct TCashJobControl;

// ---- TCashStep: one level of one pack -------------------------------------------------------

// Field changes that move a level in or out of memory go through the
// methods, so that the bank keeps its memory total and eviction order;
// Enabled, Frame and the file names are set while the pack lays out its
// levels, before any map.
class TCashStep : public TCashLevelInfo {
public:
  TCashStep(TCashPack& Pack, int32_t Index);
  // SaveIfDirty, then Unlock.
  ~TCashStep();
  TCashStep(const TCashStep&) = delete;
  TCashStep& operator=(const TCashStep&) = delete;

  TCashPack& Pack() const { return *FPack; }
  int32_t Index() const { return FIndex; }

  // The level's pixels, owned; null while the level is not in memory.
  TPixelMap* Map() const { return FMap.get(); }
  // The level takes Map (null frees it); Area := its pixel count.
  void SetMap(std::unique_ptr<TPixelMap> Map);
  // What the map was made from (a file's time); -1 while there is no map,
  // and setting it while there is no map stores -1.
  int64_t Timestamp() const { return FMap ? FTimestamp : -1; }
  void SetTimestamp(int64_t Value) { FTimestamp = FMap ? Value : -1; }
  // A level in memory that is enabled and not older than its pack.
  bool Fresh() const;

  // Locked keeps the map in memory: never released, never trimmed.
  bool Locked() const { return FLocked; }
  void Lock();
  // Locked := false, then Release.
  void Unlock();
  // The map has not been written to the level file.
  bool Dirty = false;

  // Recency: 0 when just used, one lower after every later request anywhere
  // in the bank.
  int32_t Usage() const;
  void SetUsage(int32_t Value);
  // Bytes of the map's pixels; 0 without a map.
  int64_t MemSize() const { return FMap ? FMap->Size() : 0; }

  // Reads the level file (and its alpha file): only for an enabled level
  // whose files exist; Timestamp := the file's time. False, and no map, when
  // nothing was read (a damaged file reads as none).
  bool Load();
  // Writes the map to the level file; Dirty is cleared only once it is
  // written. Nothing to write (disabled, no file name, no map, or a level
  // older than its pack) counts as success. False when the write failed or
  // the format cannot hold the map (the failure goes to the daily log).
  bool Save();
  bool SaveIfDirty() { return Dirty ? Save() : true; }
  // Unless locked: SaveIfDirty, then the map is freed.
  void Release();
  // This level made anew from Src's map (ImageCash::ResampleLevel).
  void ResampleFrom(const TCashStep& Src);
  // Unlock and delete the level's files (nothing for the source level),
  // through the bank's Discard into Grave (its GraveFor the picture).
  void DeleteFiles(const std::string& Grave);

private:
  friend class TCashBank;
  friend class TCashPack;

  // Every change of map, lock or pack standing goes between these two: the
  // first takes the level out of the bank's accounts, the second puts it
  // back as it now stands.
  void Unfile();
  void Refile();
  TCashBank* Bank() const;

  TCashPack* FPack = nullptr;
  int32_t FIndex = 0;
  std::unique_ptr<TPixelMap> FMap;
  int64_t FTimestamp = -1;
  bool FLocked = false;
  // While the level ages (in memory, enabled, in a listed pack of a bank):
  // the bank clock at which its Usage was 0; otherwise the Usage itself.
  int64_t FUsage = 0;
  bool FAging = false;
  // No file to read it from or make it of was found for this level.
  bool FUnreachable = false;
  // The bank's eviction order.
  bool FInLedger = false;
  TCashStep* FOlder = nullptr;
  TCashStep* FNewer = nullptr;
  int64_t FLedgerBytes = 0;
};

// ---- TCashSpot: where a waiting picture shows --------------------------------------------------

// The view a request draws for (any pointer that names it, e.g. its screen;
// null: none) and the picture's box in that view's coordinates, the same
// coordinates as the view's area (TCashBank::ShowArea).
struct TCashSpot {
  const void* View = nullptr;
  TRectF Box{};
  bool operator==(const TCashSpot&) const = default;
};

// ---- TCashPack: the levels of one picture ---------------------------------------------------

class TCashPack {
public:
  // Made by TCashBank::NewPack.
  explicit TCashPack(TCashBank& Bank);
  // Unlinks the pack from its bank while it has one, then frees its levels.
  ~TCashPack();
  TCashPack(const TCashPack&) = delete;
  TCashPack& operator=(const TCashPack&) = delete;

  // The picture file; empty until SetSource.
  const std::string& Source() const { return FSource; }
  // Index 0 the smallest level.
  const std::vector<std::unique_ptr<TCashStep>>& Steps() const { return FSteps; }
  TCashStep* Step(int32_t I) const { return FSteps[static_cast<size_t>(I)].get(); }
  int32_t StepCount() const { return static_cast<int32_t>(FSteps.size()); }
  // The next (older) pack in the bank's list.
  TCashPack* Next() const { return FNext; }
  // The picture's size (0 until learnt) and 3 for RGB, 4 for ARGB (0 until
  // learnt). The size may come from the file's header before any level
  // exists, so geometry never waits for pixels.
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t BytesPerPixel() const { return FBytesPerPixel; }
  // The level that is the picture file itself; -1 none.
  int32_t SourceLevel() const { return FSourceLevel; }
  const std::string& InfoFile() const { return FInfoFile; }
  // The owning bank; null once it is gone (requests then answer null).
  TCashBank* Bank() const { return FBank; }
  // The picture could not be decoded: requests answer the placeholder and
  // nothing of it is stored.
  bool Failed() const { return FFailed; }

  // Fired whenever the pack learns the picture's size.
  std::function<void(int32_t Width, int32_t Height)> OnSize;
  // Fired by TCashBank::Tick when a level of this pack arrived in memory (or
  // its picture turned out not to decode): ask again to get it.
  std::function<void()> OnChange;

  // Opens the pack on a picture file: from its valid info file, the level
  // list without maps; else no levels (the first request reads the picture)
  // and the size from the file's header. Nothing when FileName is the
  // current source. Within a TCashBank::TOpenLater scope, past the packs
  // it opens at once, the pack only takes the name and is opened by a later
  // Tick (see OpenPending).
  void SetSource(const std::string& FileName);
  // The source is named but not opened yet: no size, no levels; the
  // request that does not wait answers the placeholder and moves the pack
  // up the bank's opening queue by its spot; the waiting request and the
  // operations on the picture open it first.
  bool OpenPending() const { return FOpenPending; }
  // A pending pack that waits outside the opening queue (see
  // TCashBank::TOpenLater) joins its end; nothing for any other.
  void QueueOpen();
  // Opens a pending pack now.
  void OpenNow();

  // The waiting request. Frame: where the picture goes, in the item's
  // coordinates; Mode: the caller's draw mode, negative for the fast choice
  // (no level is made, the nearest file is read); Scale: item units to
  // target pixels. Answers the map to draw, still owned by the cache and
  // valid until the next request, with Rect, in the frame's coordinates,
  // that the whole map is to fill; the bank's placeholder when no level can
  // be had; null without a bank, a source, or a picture the cache reads.
  TPixelMap* GetImage(const TFitFrame& Frame, int32_t Mode, TRectF& Rect, double Scale);
  // The request that does not wait: as GetImage, but answers only what is
  // in memory now (the level that fits; else, the nearest other level in
  // memory; else the placeholder) and queues the reading or making of the
  // level that fits (for a fast request, only when nothing is in memory).
  // Spot places the picture in the queue (see TCashBank::ShowArea); among
  // equal places, the earlier request first.
  TPixelMap* RequestImage(const TFitFrame& Frame, int32_t Mode, TRectF& Rect, double Scale,
                          const TCashSpot& Spot = {});
  // A first look that reads only small files: when the pack knows its
  // levels (a valid info file) and none is in memory, the nearest thumbnail
  // level file is read now, as the fast request chooses it (the nearest
  // smaller level first), but never the picture itself. True when a level
  // is in memory afterwards. The looks between two ticks of the bank take
  // at most its FirstLookBudgetMs together; past it they read nothing (the
  // request that does not wait then has the workers read the file). A pack
  // opened on a tick of the bank (past the packs opened at once) leaves the
  // look to the workers: it reads nothing here either.
  bool LoadNearestThumbnail(const TFitFrame& Frame, double Scale);
  // Whether a request may still bring pixels that are not in memory yet: a
  // picture the cache reads, not failed, without a fresh level in memory,
  // whose file is there (not asked while its opening or a job of the
  // workers is still to tell).
  bool AwaitsLevel() const;

  // The picture (0, 0, Width, Height) fitted into the frame; the unfitted
  // rectangle when the size is not known.
  TRectF FitPicture(const TFitFrame& Frame) const;

  // ---- Pictures made in memory (the scene painter) ----------------------------------------
  // A new W x H map (RGB for 3, ARGB for 4 bytes per pixel) as the source
  // level of FileName, dirty and locked, with the smaller levels laid out;
  // the caller fills it. The info file is written.
  TPixelMap* CreateOriginal(const std::string& FileName, int32_t W, int32_t H, int32_t BytesPerPixel);
  // The source level's map, read from the picture when not in memory; null
  // when there is none.
  TPixelMap* GetOriginalMap();
  // Writes the source level to the picture file when dirty. False when that
  // write failed (the level stays dirty).
  bool SaveOriginal();
  // Makes every smaller level from the source level's map and writes it.
  void MakeSmallerSteps();

  // Deletes the level files (not the picture, not the info file). Work a
  // worker is doing on this pack is stopped first, so no file of it appears
  // afterwards.
  void DeleteCacheFiles();

  // ---- The level operations the requests are built of ---------------------------------------
  // Lays out the levels of a picture just read or made as Map, which becomes
  // the source level.
  void SetSourceMap(const std::string& FileName, std::unique_ptr<TPixelMap> Map);
  // Reads the picture (a JPEG at the reduced scale that still holds its
  // largest level), writes the info file and every smaller level, and lays
  // out the levels without maps, as a worker does. False when the file is
  // missing, not a kind the cache reads, or does not decode (then Failed).
  bool OpenSource(const std::string& FileName);
  // Level To made from level From (To below From, both enabled): dirty,
  // Usage -5, Timestamp of From.
  void Downscale(int32_t From, int32_t To);
  // The pack's time: the source level's Timestamp while there are levels
  // (-1 while the source is not in memory), else the picture file's time.
  int64_t GetTimestamp();
  void SetTimestamp(int64_t Value);
  // SetTimestamp(now), then WriteInfo.
  void Touch();
  // Writes the info file (when the size is known and BytesPerPixel is 3 or
  // 4). False when not written.
  bool WriteInfo();
  // The info file, when it reads as valid for this picture of file time Age:
  // well formed, a size within limits, 3 or 4 bytes per pixel, the level
  // count this size gives, this picture's name, and a time less than 5
  // seconds from Age.
  bool ReadInfo(int64_t Age, TCashInfo& Info) const;

private:
  friend class TCashBank;
  friend class TCashStep;

  // Opens the pack: from what the workers read ahead, else read now. OnTick
  // (the bank's opening queue): the first look is left to the workers (see
  // FLooked).
  void OpenCache(bool OnTick = false);
  // What an opening of the current source is given.
  TCashOpening PlanOpening() const;
  // Takes in what an opening read, as it was read.
  void ApplyOpening(TCashOpening& Opening);
  // Out of the bank's opening queue: the pack is opened, or its source
  // replaced by other means.
  void LeaveOpenQueue();
  // Count levels laid out by Layout (the bank's LayoutFor of the source), the
  // last the source level.
  void CreateSteps(int32_t Count, TCashLayout Layout);
  void InstallSteps(std::vector<TCashLevelInfo> Levels);
  void FreeSteps();
  void SetSize(int32_t W, int32_t H, int32_t BytesPerPixel);
  void ClearUnreachable();
  // The search of the requests.
  bool InMemory(TCashStep& S);
  bool FromFile(TCashStep& S);
  TCashStep* FindInMemory(int32_t Up, int32_t Down);
  TPixelMap* Answer(TCashStep& S, const TFitFrame& Frame, TRectF& Rect);
  // What RequestImage queues, as a job for a worker; null when nothing is
  // needed (the level that fits is in memory, or cannot be had).
  std::unique_ptr<TCashJob> PlanJob(const TFitFrame& Frame, double Scale);
  // Takes a worker's result in; true when the pack changed (Sized: it
  // learnt the picture's size).
  bool TakeJob(TCashJob& Job, bool& Sized);
  // Stops the worker's job on this pack: a job not started yet is taken
  // out of the pool's queue; only a running one is waited for.
  void StopJob();
  // The bytes a decode for the request would hold (see DecodeBudget).
  int64_t DecodeBytes(bool Build, int32_t Up) const;

  TCashBank* FBank = nullptr;
  uint64_t FId = 0;
  // Changes whenever the level list is replaced or its files deleted; a
  // worker's result for an older generation is dropped.
  uint64_t FGeneration = 0;
  std::string FSource;
  int64_t FTimestamp = -1;
  std::vector<std::unique_ptr<TCashStep>> FSteps;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FBytesPerPixel = 0;
  int32_t FSourceLevel = -1;
  std::string FInfoFile;
  bool FFailed = false;
  bool FOpenPending = false;
  // Opened on a tick: its first look was had by the workers that read the
  // opening ahead (when a request placed it), or is left to them (the
  // request that does not wait asks them); LoadNearestThumbnail reads
  // nothing on the window's thread.
  bool FLooked = false;
  bool FListed = false;
  TCashPack* FNext = nullptr;
  TCashPack* FPrev = nullptr;
  // The job a worker has of this pack; null when none.
  std::shared_ptr<TCashJobControl> FJob;
};

// ---- TCashBank: the configuration and every pack -----------------------------------------------

class TCashBank {
public:
  // SetDefaults and the placeholder.
  TCashBank();
  // Detaches every pack (their Bank becomes null) and stops the workers.
  ~TCashBank();
  TCashBank(const TCashBank&) = delete;
  TCashBank& operator=(const TCashBank&) = delete;

  // ---- Settings (the main window writes the four it keeps) ---------------------------------
  // Bytes of level pixels held in memory before the trim starts.
  uint32_t MemoryLimit = 314572800;
  // Rows of the level table LevelsBelow consults.
  int32_t StepCount = 6;
  // Settings "CbUseThumbnailCash", "CbSystemCashPath", "CbThumbnailSubDir".
  bool UseSystemFolder = true;
  std::string SystemFolder;  // the work folder's "_cache"
  std::string SubFolder = "_qldcache";
  std::string InfoName = "info";
  // Setting "CbThumbnailQuality": the JPEG quality of level files made from
  // now on (it goes into the level table).
  int32_t Quality() const { return FQuality; }
  void SetQuality(int32_t Value);
  // Drawn, at its own pixel size, where a level cannot be had: the resource
  // "XMARK" (11 x 11), else an 8 x 8 map.
  std::unique_ptr<TPixelMapRGB> Placeholder;
  // The level table: StepCount + 2 rows, rows 0..2 the three levels.
  std::vector<TCashStepMold> Steps;

  void SetDefaults();

  // ---- Packs ------------------------------------------------------------------------------
  // A new pack, first in the list (the list runs from the newest pack).
  std::unique_ptr<TCashPack> NewPack();
  // Takes the pack out of the list (its levels stop ageing).
  void UnlinkPack(TCashPack& Pack);
  // The newest pack; follow TCashPack::Next.
  TCashPack* Packs() const { return FHead; }

  // ---- Paths and layout -------------------------------------------------------------------
  // The file of a level (or the info file) of a picture; empty when the path
  // is refused (a relative picture path that climbs out with "..").
  std::string CachePath(const std::string& Source, const std::string& Level, const std::string& Ext) const;
  // 1 + the highest table row below StepCount smaller than W x H; 0 none.
  int32_t LevelsBelow(int32_t W, int32_t H) const;
  // The table, the level file names and the info file of a picture.
  TCashLayout LayoutFor(const std::string& Source) const;
  // The settings the paths are made of, viewed in place.
  TCashPlacesView Places() const;
  // True when Path is a cache folder or inside one (a folder named SubFolder,
  // ASCII case ignored, on its way up).
  bool IsCacheFolder(const std::string& Path) const;

  // ---- Level files of pictures that are gone ------------------------------------------------
  // Deleting a file frees its blocks, which many disks make slow (a
  // thousand thumbnails take the better part of a second); renaming it
  // does not. So a level file that goes is renamed into the folder GraveName
  // of its cache (GraveFor the picture; empty: none) at once, out of every
  // picture's way, and the workers empty that folder later, leftovers of
  // earlier runs included. A file that cannot be renamed there is deleted
  // at once.
  std::string GraveName = "_gone";
  std::string GraveFor(const std::string& Source) const;
  void Discard(const std::string& FileName, const std::string& Grave);

  // ---- Memory -------------------------------------------------------------------------------
  // One request more: every level in memory gets one lower Usage.
  void AgeAll() { ++FClock; }
  // While the levels in memory (enabled, unlocked, of listed packs) pass
  // MemoryLimit, frees the one with the lowest Usage below 0 (newest pack
  // first, lower level first on a tie), writing it first when dirty. Keep,
  // the level a request is returning, is never freed by it.
  void TrimMemory(const TCashStep* Keep = nullptr);
  // Bytes of the levels TrimMemory counts.
  int64_t MemoryInUse() const { return FMemory; }

  // Milliseconds the first looks (TCashPack::LoadNearestThumbnail) may
  // spend between two ticks, so that opening a large folder never holds
  // the window's thread for long.
  int32_t FirstLookBudgetMs = 12;

  // ---- Opening packs later ----------------------------------------------------------------
  // While one lives (on the main thread), the first OpenAtOnce packs given a
  // source open at once; later ones wait in the opening queue, so that
  // reading a large layout never holds the window's thread for the looks at
  // every picture's files. Scopes may nest; the outermost one counts.
  // With Opened (an opening made in steps, one scope per step), the count
  // of packs opened at once starts from *Opened and is written back there
  // when the outermost scope ends, so that the first OpenAtOnce of all the
  // steps open at once. With Held (the outermost scope's), the later packs
  // wait outside the opening queue, for a request to place them or for
  // TCashPack::QueueOpen: pictures read into no scene yet are not opened
  // by the ticks before those a screen shows.
  class TOpenLater {
  public:
    explicit TOpenLater(TCashBank& Bank, int32_t* Opened = nullptr, bool Held = false);
    ~TOpenLater();
    TOpenLater(const TOpenLater&) = delete;
    TOpenLater& operator=(const TOpenLater&) = delete;

  private:
    TCashBank& FBank;
    int32_t* FOpened = nullptr;
  };
  int32_t OpenAtOnce = 200;
  // Milliseconds each Tick may spend opening queued packs: those a request
  // that does not wait placed (in the order of the waiting pictures) first,
  // then the others in the order they were named.
  int32_t OpenBudgetMs = 8;
  // The workers read the openings of queued packs ahead, in the same order
  // (the picture's time, its info file or its header; for a pack a request
  // placed, its first look too), and the tick opens a pack from what they
  // read: one whose reading is not back yet waits for a later tick (the
  // window's thread never reads an opening the workers hold), one not
  // handed over is opened on the tick itself. At most OpenAhead packs are
  // read ahead at once (with the workers or read and waiting), and their
  // first looks hold at most OpenAheadBytes (as their requests estimate
  // them); 0: none. Enough for every picture of a large folder: an opening
  // the window's thread reads itself comes without its first look, which
  // that thread then decodes too when the picture is first drawn.
  int32_t OpenAhead = 16384;
  int64_t OpenAheadBytes = int64_t{64} << 20;
  // Packs waiting in the opening queue.
  size_t PendingOpens() const { return FOpenKeys.size(); }
  // Openings the ticks read on the window's thread (not from the workers'
  // reading ahead) since the bank was made.
  int64_t OpeningsReadOnTick() const { return FOpeningsReadOnTick; }

  // ---- The workers ------------------------------------------------------------------------------
  // Bytes the decodes handed to the workers may hold together; a decode
  // that would pass it waits until others finish, unless none is in flight.
  int64_t DecodeBudget = int64_t{128} << 20;
  // The bytes the decodes handed to the workers hold (as estimated when
  // they were handed over).
  int64_t DecodeBytesInFlight() const { return FDecodeBytes; }
  // The area View shows, in the coordinates of the boxes its requests give.
  // When it changed, the waiting pictures of View are put in order again:
  // those whose box meets the area first, in reading order, then the others
  // by their distance from it.
  void ShowArea(const void* View, const TRectF& Area);
  // Main thread, on every tick of the main timer: takes finished work in,
  // trims memory, hands queued work to the workers in the order of the
  // waiting pictures, then fires OnSize (a size learnt) and OnChange of each
  // changed pack and returns the changed packs that still exist, with those
  // whose picture a waiting request found not to decode since the last tick
  // (so that whoever names broken pictures hears of them either way).
  std::vector<TCashPack*> Tick();
  // Hands the work queued since the last tick to the workers at once, as
  // the tick would: the caller has just asked for pictures (a screen's
  // paint), so the workers need not wait for the next tick to begin.
  void PostWork();
  // Work queued or with the workers.
  bool Busy() const;
  // Waits until finished work awaits Tick, or no work is with the workers;
  // false when TimeoutMs passed first.
  bool WaitForWork(int32_t TimeoutMs);
  // Worker threads: the processor count less one, at least one, unless set
  // before the first work.
  int32_t WorkerCount() const { return FWorkerCount; }
  void SetWorkerCount(int32_t Count);

private:
  friend class TCashPack;
  friend class TCashStep;

  // A waiting picture's place in the queue: Band 0 in view (A, B: top,
  // left), 1 outside it (A: the distance, B: top); then the request's
  // stamp.
  struct TWantKey {
    int32_t Band = 0;
    double A = 0;
    double B = 0;
    uint64_t Stamp = 0;
    uint64_t Id = 0;
    bool operator<(const TWantKey& O) const;
  };
  struct TWant {
    TFitFrame Frame;
    double Scale = 1;
    TCashSpot Spot;
    TWantKey Key;
  };

  TPixelMap* PlaceholderIn(const TFitFrame& Frame, double Scale, TRectF& Rect) const;
  // ImageCash::CacheRoot by these settings; a refusal goes to the daily log.
  bool CacheRoot(const std::string& Source, std::string& Base, std::string& Tail) const;
  // Whether SetSource waits for a Tick now (else it counts one open at once).
  bool OpensLater();
  // Into the opening queue, or up it by Spot (null: at its end); Frame and
  // Scale: the request that placed it, for its first look.
  void QueueOpen(const TCashPack& Pack, const TCashSpot* Spot, const TFitFrame* Frame = nullptr, double Scale = 1);
  void DropOpen(uint64_t Id);
  // Opens queued packs for at most OpenBudgetMs, passing by those whose
  // reading ahead is still with the workers.
  void OpenQueued();
  // Id is queued and its reading ahead has not come back yet.
  bool WithWorkers(uint64_t Id) const;
  // Hands the workers the openings of the queued packs OpenQueued comes to
  // next (see OpenAhead).
  void ReadOpeningsAhead();
  // Takes in a reading ahead that came back.
  void TakeOpeningAhead(TCashOpening& Opening);
  // The opening the workers read ahead for Pack, moved into Opening; false
  // when there is none of its current source.
  bool TakeOpenedAhead(const TCashPack& Pack, TCashOpening& Opening);
  void Want(const TCashPack& Pack, const TFitFrame& Frame, double Scale, const TCashSpot& Spot);
  void Unwant(uint64_t Id);
  // A job came back from the workers or was taken out of their queue.
  void JobLeft(const TCashJob& Job);
  TWantKey KeyFor(const TCashSpot& Spot, uint64_t Stamp, uint64_t Id) const;
  void Dispatch();
  // Hands the graves with new files to the workers to be emptied, one job
  // a grave at a time.
  void SweepGraves();
  TCashPack* Find(uint64_t Id) const;
  void LedgerAdd(TCashStep& S);
  void LedgerRemove(TCashStep& S);
  TCashWorkers& Workers();

  std::set<std::string> FGravesMade;  // made, or found there, in this run
  std::set<std::string> FGraves;      // with files renamed in since their last sweep was posted
  std::set<std::string> FSweeping;    // being emptied by a worker
  uint64_t FDiscards = 0;
  int32_t FQuality = 75;
  TCashPack* FHead = nullptr;
  uint64_t FLastId = 0;
  std::unordered_map<uint64_t, TCashPack*> FById;
  int64_t FClock = 0;
  int64_t FMemory = 0;
  TCashStep* FOldest = nullptr;
  TCashStep* FNewest = nullptr;
  std::unordered_map<uint64_t, TWant> FWants;
  // Packs whose picture failed in a waiting request since the last Tick.
  std::vector<uint64_t> FFailedSinceTick;
  std::set<TWantKey> FQueue;
  std::unordered_map<const void*, TRectF> FAreas;
  uint64_t FWantStamp = 0;
  int64_t FDecodeBytes = 0;
  // Jobs with the workers, in parts of a job (see Dispatch).
  int32_t FPartsInFlight = 0;
  // Time the first looks took since the last tick.
  int64_t FFirstLookNs = 0;
  // The opening queue: packs placed by a spot (bands 0 and 1, as the
  // waiting pictures are) in FOpenQueue, then the others in the order they
  // were named (FOpenOrder, whose ids of packs placed or gone since are
  // passed by); FOpenKeys holds every queued pack's key (band 2: named
  // only), with the request that placed it and its reading ahead.
  struct TOpenWait {
    TWantKey Key;
    bool Look = false;  // a request placed it: Frame and Scale are its
    TFitFrame Frame;
    double Scale = 1;
    bool Ahead = false;         // handed to the workers to be read ahead
    bool Back = false;          // and their reading came back
    int64_t AheadBytes = 0;     // what its first look may hold
  };
  std::set<TWantKey> FOpenQueue;
  std::deque<uint64_t> FOpenOrder;
  std::unordered_map<uint64_t, TOpenWait> FOpenKeys;
  size_t FKeysAhead = 0;  // the waits of FOpenKeys with Ahead set
  // Openings read ahead: with the workers, and back (by pack).
  int32_t FOpeningsAhead = 0;
  std::unordered_map<uint64_t, std::unique_ptr<TCashOpening>> FOpenedAhead;
  int64_t FAheadBytes = 0;
  int64_t FOpeningsReadOnTick = 0;
  int32_t FOpenLaterDepth = 0;
  int32_t FOpenedAtOnce = 0;
  bool FOpensHeld = false;
  int32_t FWorkerCount = 0;
  std::unique_ptr<TCashWorkers> FWorkers;
};

namespace ImageCash {

// The program's bank, made on first use.
TCashBank& Bank();
// Frees the program's bank (at exit); packs still alive are left detached.
void FreeBank();
// IsCacheFolder of the program's bank.
bool IsCacheFolder(const std::string& Path);

} // namespace ImageCash
