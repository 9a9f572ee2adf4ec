#pragma once
// TQldSondalControl (unit SondalLib): the base of the drawing board and of
// every tool pad. Pads and boards are items of one outer scene, joined by
// links: a link from a pad to a board is a connector from the pad's node to
// the board's. A control hears every connector attached to its node.
//
// Exclusive groups: the item attribute "exgroup" names a control's group.
// On every board, at most one control of a group is active: a control
// connected into a board becomes the active one of its group there, and a
// control made active deactivates the other controls of its group on every
// board it is connected to. Controls without the attribute take no part.
// Disconnecting changes nothing.
//
// The pads add what a board and its faces ask of them through the virtual
// operations below; the base answers with nothing.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/nodesys.h"
#include "items/QldVirtualImgView.h"

class TQldCColor;
class TQldSondal;

class TQldSondalControl : public TQldVView {
public:
  using TQldVView::TQldVView;

  // Inherited; the node's connect and disconnect events go to OnConnect and
  // OnDisconnect; not active.
  void Create() override;

  // Nothing when Active already equals Value. Else Active := Value; a
  // control of a group made active has every control it is connected out
  // to deactivate the other controls of the group connected into it.
  virtual void SetActive(bool Value);
  // A control of a group connected into this one (this node the To end) is
  // made the active control of its group here.
  virtual void OnConnect(TNode* OtherNode, TConnector* Connector, int32_t EndIndex);
  // Nothing.
  virtual void OnDisconnect(TNode* OtherNode, TConnector* Connector, int32_t EndIndex);

  // The face a pad paints with ("penface", "polyface"); empty here.
  virtual std::string GetFaceName();
  // The tree line of a nib for the next stroke; empty here.
  virtual std::string MakeNibLine();
  // The script of the next leaf a face makes; empty here.
  virtual std::string BuildLeafScript();
  // The current colour item the control holds (a palette's); nil here.
  virtual TQldCColor* CurrentColorItem();

  // Every control connected into this one whose "exgroup" is Group's
  // (exactly), Group excepted, is made inactive. Nothing for a Group without
  // a group.
  void DeactivateExGroupPeers(TQldSondalControl* Group);
  // Among the active controls connected into this one, the current colour
  // item of the last one that holds one; false, Item nil, when none does.
  bool GetActiveColorItem(TQldCColor*& Item);
  // Among the controls this one is connected out to, a board (the last one
  // found); false, Board nil, when none.
  bool GetConnectedBoard(TQldSondal*& Board);
  // Every board among the controls connected into this one, in connector
  // order.
  std::vector<TQldSondal*> GetConnectedBoards();
  // The value of the "exgroup" attribute.
  std::string ExGroup() const { return Atrb.GetValue("exgroup"); }
  bool IsActive() const { return Active; }
};
