// The identity server's answers: each response record and the error envelope, read through the
// client's own decoder, which may only fail with DecodingError.

#include "FuzzSupport.h"
#include "SorvelAPI/APIJSONCoding.h"
#include "SorvelAPI/AuthRecords.h"

using namespace sorvel;
using namespace sorvel::api;

namespace {

template <typename Record>
void decode(const APIJSONDecoder& decoder, const QByteArray& body) {
    (void)fuzz::readOrNothing<DecodingError>([&] { return decoder.decode<Record>(body); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body = fuzz::bytes(data, size);
    const APIJSONDecoder decoder = APIJSONCoding::makeDecoder();
    decode<LoginResponseDTO>(decoder, body);
    decode<RefreshResponseDTO>(decoder, body);
    decode<AuthMeResponseDTO>(decoder, body);
    decode<RegistrationAcceptedDTO>(decoder, body);
    decode<AccountDeletionAcceptedDTO>(decoder, body);
    decode<DeletionStatusDTO>(decoder, body);
    (void)IdentityErrorEnvelope::read(QString::fromUtf8(body));
    return 0;
}
