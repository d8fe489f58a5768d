import QtQuick
import Sorvel.Meetings.Views

// The record mode's column. The shell tells the stores it came on screen; the back link sets
// shell.mode to "list".
Item {
    required property MeetingsShellModel shell

    visible: false
}
