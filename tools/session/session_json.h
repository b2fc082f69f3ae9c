#ifndef GYRACAL_TOOLS_SESSION_SESSION_JSON_H
#define GYRACAL_TOOLS_SESSION_SESSION_JSON_H

// A session as JSON: what the page polls, and session.json in the run folder. Numbers that are not
// finite (U before the data fix every parameter) are null.

#include <nlohmann/json.hpp>

#include <vector>

#include "session/session_model.h"

namespace gyracal::cli::session {

nlohmann::json UpdateJson(const SessionUpdate& update);
nlohmann::json SessionJson(const std::vector<SessionUpdate>& updates, const Target& target, bool finished,
                           const std::string& message);

}  // namespace gyracal::cli::session

#endif
