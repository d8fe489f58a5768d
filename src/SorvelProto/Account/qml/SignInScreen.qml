import QtQuick

// The sign-in and registration screen; replaced by the account screens.
Placeholder {
    objectName: "signInScreen"
    name: "SignInScreen"

    // The failure text of a sign-in that failed; empty otherwise.
    property string failure
}
