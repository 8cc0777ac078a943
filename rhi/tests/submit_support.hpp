// Recording, submitting and waiting for one command list, as the back-ends' device tests do.
#pragma once

#include "varne/render_interface.hpp"

namespace varne::testing {

// Records `list` with `record`, submits it to `queue` and waits until `fence` is signalled.
template <typename Record>
void submitAndWait(RenderCommandQueue &queue, RenderCommandList &list, RenderCommandFence &fence, Record &&record) {
    list.begin();
    record(list);
    list.end();
    const RenderCommandList *lists[] = {&list};
    queue.executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, &fence);
    queue.waitForCommandFence(&fence);
}

}  // namespace varne::testing
