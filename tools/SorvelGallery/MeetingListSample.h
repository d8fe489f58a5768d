#pragma once

#include <QObject>

// The meetings list store over a few sample meetings served by closures: one still processing,
// one waiting for review, one in memory, one failed; the list is already loaded.
QObject* makeMeetingListSample(QObject* parent);
