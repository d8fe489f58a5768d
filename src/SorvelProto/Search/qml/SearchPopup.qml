import QtQuick

// The global search popup; replaced by the search.
Placeholder {
    objectName: "searchPopup"
    name: "SearchPopup"
}
