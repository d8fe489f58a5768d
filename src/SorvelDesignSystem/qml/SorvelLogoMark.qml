import QtQuick
import Sorvel.DesignSystem

SorvelLogo {
    markOnly: true
}
