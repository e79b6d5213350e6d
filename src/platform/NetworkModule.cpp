/*
 * Loads the network module on the first functions() call, and Session begins a module session when
 * it is made and ends it when it is destroyed. When no module loaded or no session began, get()
 * returns false and done is never called.
 */
#include "NetworkModule.h"

#include "Modules.h"

namespace NetworkModule {

const Functions* functions() {
    // A function-local static: the load, and its diagnostic line, happen once, and a null result
    // is kept as well.
    static const auto* loaded = static_cast<const Functions*>(
        Modules::load(QStringLiteral("libjobslate-network.so"), kEntryPoint, kVersion,
                      QStringLiteral(JOBSLATE_NETWORK_MODULE_BUILT), QStringLiteral("nothing is sent")));
    return loaded;
}

Session::Session() : m_functions(functions()) {
    if (m_functions) m_session = m_functions->beginSession();
}

Session::~Session() {
    if (m_session) m_functions->endSession(m_session);
}

bool Session::get(const QUrl& url, int timeoutMs, qint64 limit, std::function<void(const Reply&)> done) {
    if (!m_session) return false;
    m_functions->get(m_session, url, timeoutMs, limit, std::move(done));
    return true;
}

} // namespace NetworkModule
