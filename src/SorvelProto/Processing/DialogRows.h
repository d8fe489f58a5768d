#pragma once

class QQuickWindow;

namespace sorvel::proto {

// Qt Quick's own file and folder dialogs (shown where the desktop offers no chooser of its own)
// write their rows' sizes and dates for the default locale, in English here: their rows are
// rewritten as the open panel writes its columns. Main thread only.
namespace DialogRows {

// Follows every list of such a dialog in the window, once each: the rows shown now and every row
// made later, as the dialog fills a folder or enters another.
void follow(QQuickWindow* window);

} // namespace DialogRows
} // namespace sorvel::proto
