#include "shell/view_state.h"

#include "link/session.h"
#include "video/split_layout.h"

namespace tessaly::shell {

ViewState::ViewState(link::Session& session, video::SplitLayout& layout)
    : session_(session), layout_(layout) {}

link::ViewMode ViewState::Get() const {
  return session_.GetViewMode();
}

void ViewState::Set(link::ViewMode mode) {
  session_.SetViewMode(mode);
  layout_.SetViewMode(mode);
}

}  // namespace tessaly::shell
