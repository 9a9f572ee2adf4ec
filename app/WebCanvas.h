#pragma once
// What the web dialog asks of the folder canvas whose folder it publishes:
// the picture graph as XML, the image map in both forms, the picture files
// with their items, the links of one picture, the picture count, the
// screen's background colour and whether the folder is fed by a remote
// picture graph (whose keys then came from that server). The dialog holds
// the canvas through this interface only; TFolderWebCanvas forwards each
// operation to the folder canvas operation of the same name.

#include <cstdint>
#include <string>

#include "canvas/FolderView2.h"

class IWebCanvas {
public:
  virtual ~IWebCanvas() = default;
  virtual std::string BuildVindleGraphXml() = 0;
  virtual void CollectImageMapAreas(const std::string& ImageFileName, const TRectF& ImageRect,
                                    const std::string& FitKeyword, const TRectF& TrimRect, int32_t Quality,
                                    TsText& Lines, TFolderView2::TImageMapAreas& Areas) = 0;
  virtual void BuildImageMapHtml(const std::string& MapName, const std::string& ImageFileName,
                                 const TRectF& ImageRect, const std::string& FitKeyword, const TRectF& TrimRect,
                                 bool DirectReference, int32_t AltMode, int32_t Quality, std::string& Html) = 0;
  // Every picture item's file with the item, in tree order.
  virtual void ListPictureFiles(PictureOps::TPictureFiles& List) = 0;
  virtual void GetLinkedFiles(const std::string& Id, TFvFileInfo& Info) = 0;
  // The picture items of the scene.
  virtual int32_t PictureCount() = 0;
  virtual TColor BackgroundColor() const = 0;
  // The folder is fed by a remote picture graph.
  virtual bool RemoteFed() const = 0;
};

class TFolderWebCanvas final : public IWebCanvas {
public:
  // View (not owned) must outlive this object.
  explicit TFolderWebCanvas(TFolderView2& View) : FView(View) {}

  std::string BuildVindleGraphXml() override {
    std::string text;
    FView.BuildVindleGraphXml(text);
    return text;
  }
  void CollectImageMapAreas(const std::string& ImageFileName, const TRectF& ImageRect, const std::string& FitKeyword,
                            const TRectF& TrimRect, int32_t Quality, TsText& Lines,
                            TFolderView2::TImageMapAreas& Areas) override {
    FView.CollectImageMapAreas(ImageFileName, ImageRect, FitKeyword, TrimRect, Quality, Lines, &Areas);
  }
  void BuildImageMapHtml(const std::string& MapName, const std::string& ImageFileName, const TRectF& ImageRect,
                         const std::string& FitKeyword, const TRectF& TrimRect, bool DirectReference,
                         int32_t AltMode, int32_t Quality, std::string& Html) override {
    FView.BuildImageMapHtml(MapName, ImageFileName, ImageRect, FitKeyword, TrimRect, DirectReference, AltMode,
                            Quality, Html);
  }
  void ListPictureFiles(PictureOps::TPictureFiles& List) override { FView.ListPictureFiles(List); }
  void GetLinkedFiles(const std::string& Id, TFvFileInfo& Info) override { FView.GetLinkedFiles(Id, Info); }
  int32_t PictureCount() override {
    int32_t pictures = 0, links = 0;
    FView.CountPicturesAndLinks(pictures, links);
    return pictures;
  }
  TColor BackgroundColor() const override { return FView.Screen ? FView.Screen->BackColor : 0xFFFFFF; }
  bool RemoteFed() const override { return !FView.GraphSourceUrl.empty(); }

private:
  TFolderView2& FView;
};
