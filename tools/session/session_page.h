#ifndef GYRACAL_TOOLS_SESSION_SESSION_PAGE_H
#define GYRACAL_TOOLS_SESSION_SESSION_PAGE_H

#include <string>

namespace gyracal::cli::session {

// The session's page: one HTML document with its script, its style and the charting library
// inlined (nothing is fetched from elsewhere). It polls "state" beside its own address with the
// token of that address, and draws U against the planes (with the next plane's prediction ahead),
// the residuals by plane, the verdict and the advice.
std::string SessionPage(const std::string& chartScript, const std::string& chartStyle);

}  // namespace gyracal::cli::session

#endif
