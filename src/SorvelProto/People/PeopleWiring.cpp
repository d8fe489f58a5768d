#include "PeopleWiring.h"

#include "Library/LibraryHooks.h"
#include "People.h"
#include "People/Voiceprints.h"

namespace sorvel::proto::PeopleWiring {

void install() {
    LibraryHooks& library = LibraryHooks::shared();
    library.people = People::directory();
    library.learnVoicesFromNamed = [] { return Voiceprints::shared().learnFromNamed(); };
    // Nothing measured yet when the store was never made: replacing lines does not make it.
    library.linesReplaced = [](int item) {
        if (Voiceprints* voices = Voiceprints::existing()) voices->forgetRecord(item);
    };
}

} // namespace sorvel::proto::PeopleWiring
