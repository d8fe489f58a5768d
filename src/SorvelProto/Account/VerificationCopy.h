#pragma once

#include <QString>
#include <exception>

namespace sorvel::proto::VerificationCopy {

// The text of a failed e-mail code confirmation or resend.
QString failure(std::exception_ptr error);

} // namespace sorvel::proto::VerificationCopy
