#pragma once
// TQldLink ("QldLink", unit QldDrafter): the arrow from one item to another
// of the same tree. The relation is a connector of the node graph: the link
// owns a TConnector (its Owner is the link) whose From end sits on the
// source's node and whose To end on the target's. In tree text the ends are
// named by the items' Ids ("LinkFrom", "LinkTo") and found once the whole
// tree has been read (TreeLoaded); a link whose ends are not found stays
// unconnected, draws nothing, takes no pointer and writes no ends, so it
// loses them on the next save (the folder canvas deletes such links).
//
// Freeing either end detaches the connector (the end's node disconnects
// it); freeing the link detaches it before anything of the link is taken
// apart, so handlers at the ends always meet a whole link. A link never
// ends at a link: its bounds come from its ends, so links of links could
// chase each other for ever.
//
// The link's bounds depend on its ends. Connect counts the change for the
// hit index (TQuelda::SceneChanged); code that disconnects the connector
// itself counts it too.
//
// Drawn in the screen pass, grey (128, 128, 128) at line opacity 0.5, from
// the source's border to the target's by the on-screen length L of that
// segment: above 20 an arrow (shaft 0.6, head 6 x 6), above 12 up to 20
// (0.5, 4 x 4), above 3 up to 12 (0.4, 3 x 3), up to 3 a plain line. It
// takes the pointer within 40 screen pixels of the segment (beside it, not
// beyond its ends), at the zoom of the message's screen.

#include <memory>
#include <string>

#include "foundation/nodesys.h"
#include "items/QldDrafter.h"

class TQldLink : public TQldDrafter {
public:
  using TQldDrafter::TQldDrafter;
  static constexpr std::string_view StaticKind() { return "QldLink"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // ---- Slots -----------------------------------------------------------------------
  void Create() override;
  // Inherited statements, then "LinkFrom" and "LinkTo" (one argument each,
  // its quotes removed).
  void ParseStatement(std::string& Statement) override;
  // Inherited statements, then, when connected, LinkFrom("source Id");
  // LinkTo("target Id");
  std::string GetScript() override;
  // When neither end is attached: the items of LinkFrom and LinkTo by Id
  // from the tree's root; when both exist, differ and are no links, Connect.
  void TreeLoaded(TQuelda* Root) override;
  // When connected, the rectangle between the centres of the ends' bounds;
  // otherwise (0, 0, -1, -1).
  TRectF GetLocalBoundsF() const override;
  void BeforeDestruction() override;

  // ---- Ends --------------------------------------------------------------------------
  // Connects Source's node to Target's (nothing when either is nil or a
  // link, when they are the same, or when connected already), then
  // SetVisible(True).
  void Connect(TQuelda* Source, TQuelda* Target);
  bool IsConnected() const;
  // The source and target items; nil when not connected.
  TQuelda* GetLinkFrom() const;
  TQuelda* GetLinkTo() const;
  // The segment from P1 on the source's border to P2 on the target's, in the
  // link's coordinates; false when not connected or when the ends' bounds
  // give none (they overlap).
  bool GetSegment(TPointF& P1, TPointF& P2) const;
  // The accept-pointing test (see above).
  bool LinkHitTest(TPointF PtF, TPointingMsg* Msg);
  static bool AcceptByLinkHitTest(TQuelda* Sender, TPointF PtF, TPointingMsg* Msg);

  // ---- Fields --------------------------------------------------------------------------
  std::string LinkFrom;  // the source's Id as read
  std::string LinkTo;    // the target's Id as read
  std::unique_ptr<TConnector> Connector;

protected:
  void DrawDraftTransformed(TPointF Offset, TRectF LocalRect, double Zoom, int32_t Draft, double Ratio) override;
};

namespace QldDrafter {

// The source of the last connected link at Item's node (in the order of
// GetLinks, newest first) whose source is not Item; nil when none.
TQuelda* FindLinkSource(const TQuelda* Item);
// The sources of the connected links at Item's node whose source is not
// Item, in the order of GetLinks.
TQlds GetLinkSources(const TQuelda* Item);
// The targets of the connected links whose source is Item, in the order of
// Item's node (newest first).
TQlds GetLinkTargets(const TQuelda* Item);
// The first connected link among Container and its descendants (pre-order)
// whose source's and target's Ids equal SourceId and TargetId ignoring case;
// nil when none.
TQldLink* FindLink(TQuelda* Container, std::string_view SourceId, std::string_view TargetId);

} // namespace QldDrafter
