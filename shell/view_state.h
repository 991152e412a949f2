// The view the main window shows (`viewMode`: live, remote playback, ScanDisk, FilePlay or
// none), with one owner and one encoding.  The value lives in the command side of the
// connection core, which its threads read (a transfer selection is not sent outside live view,
// the PTZ controls follow live view); setting it here also tells the layout's routing.
#pragma once

#include "link/command_packet.h"

namespace tessaly::link {
class Session;
}
namespace tessaly::video {
class SplitLayout;
}

namespace tessaly::shell {

class ViewState {
 public:
  // Both outlive the view state.
  ViewState(link::Session& session, video::SplitLayout& layout);

  link::ViewMode Get() const;
  bool Is(link::ViewMode mode) const { return Get() == mode; }
  // GUI thread.
  void Set(link::ViewMode mode);

 private:
  link::Session& session_;
  video::SplitLayout& layout_;
};

}  // namespace tessaly::shell
