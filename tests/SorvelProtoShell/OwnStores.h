#pragma once

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/SpeakerFaces.h"
#include "SorvelProto/People/VoiceRecognition.h"
#include "SorvelProto/People/Voiceprints.h"

namespace sorvel::test {

// The stores a test fills for the application to read: the shared library and people outlive each
// test of the process, so they start again from this test's home, the directory last, as its
// migration reads the others.
inline void ownStores() {
    proto::VoiceRecognition::shared().reset();
    proto::Library::shared().reopen();
    if (proto::Voiceprints* prints = proto::Voiceprints::existing()) prints->reopen();
    if (proto::SpeakerFaces* faces = proto::SpeakerFaces::existing()) faces->reopen();
    if (proto::People* people = proto::People::existing()) people->reopen();
}

} // namespace sorvel::test
