/*
 * Chooses the script bundle from process-wide state under one mutex: installUpdate records an
 * update path and its app version, overrideAppVersion sets the version to compare with, and
 * bundleURL uses the update only when the two versions agree.
 */
#include "platform/sdk/ota/UpdateClient.h"

#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ValueJson.h"

namespace {
struct ClientState {
  std::mutex mutex;
  Id appVersion;
  std::string updatePath;
  std::string updateAppVersion;
};
ClientState& client() {
  static auto* s = new ClientState();
  return *s;
}

std::string reportedVersion(const ClientState& state) {
  // A non-string override, null included, falls back to the bundle's short version string, then to
  // empty.
  if (const std::string* version = stringValue(state.appVersion)) return *version;
  const std::string* own = stringValue(NSBundle::mainBundle()->infoDictionary()->objectForKey("CFBundleShortVersionString"));
  return own ? *own : std::string();
}
}  // namespace

void UpdateClient::overrideAppVersion(const Id& version) {
  {
    std::lock_guard<std::mutex> lock(client().mutex);
    client().appVersion = version;
  }
  Trace::record("ota", "set-app-version", Json{{"version", toJson(version)}});
}

std::shared_ptr<NSURL> UpdateClient::bundleURL() {
  std::shared_ptr<NSURL> url;
  {
    std::lock_guard<std::mutex> lock(client().mutex);
    // Example: an update installed for "2.1" while the reported version is "2.0" is skipped and
    // the shipped main.jsbundle is used.
    if (!client().updatePath.empty() && client().updateAppVersion == reportedVersion(client())) {
      url = NSURL::fileURLWithPath(client().updatePath);
    }
  }
  if (!url) url = NSBundle::mainBundle()->URLForResourceWithExtension("main", "jsbundle");
  Trace::record("ota", "bundle-url", Json{{"result", urlJson(url)}});
  return url;
}

void UpdateClient::installUpdate(const std::string& bundlePath, const std::string& appVersion) {
  std::lock_guard<std::mutex> lock(client().mutex);
  client().updatePath = bundlePath;
  client().updateAppVersion = appVersion;
}
