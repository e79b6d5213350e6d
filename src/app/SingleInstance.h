#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

// One running instance per edition and user. The first start listens on a local socket named after
// the edition in the user's runtime folder; a later start hands its arguments to it and ends. Main
// thread only; emits argumentsReceived for every start that forwarded to this one, from the event loop
// after its connection was answered. Plain Unix sockets: the network library's code stays unread.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the socket's name (an absolute path or a plain name).
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket of the running edition: $XDG_RUNTIME_DIR/<scheme>.instance, else a name with the
    // user's id in the temporary folder.
    static QString socketName(const QString& scheme);

    // Hands the arguments to a running instance of this user; true when it took them (it answers once
    // it has).
    bool forward(const QStringList& arguments, int timeoutMs = 5000);
    // Listens as the running instance; a socket left by an instance that died is replaced. False
    // (with the reason in error) when the socket can't be made.
    bool listen(QString* error = nullptr);
    // After a failed listen: an instance holds the socket (it may be too busy to answer).
    bool anotherInstanceRunning() const { return m_anotherRunning; }
    // The object name of a connection being read (a child of the instance until it ends).
    static constexpr const char* kConnectionName = "connection";
    // How long listening pauses when no descriptor is left to accept a connection with.
    static constexpr int kAcceptPauseMs = 500;

signals:
    void argumentsReceived(const QStringList& arguments);

private:
    struct Connection {
        QSocketNotifier* notifier = nullptr;
        QByteArray received;
    };
    void accept();
    // Reads what the connection sent; once the message is whole, answers and closes.
    void serve(int socket);
    void close(int socket);
    QString m_name;
    QString m_listeningPath;
    int m_listener = -1;
    QSocketNotifier* m_accepting = nullptr;
    QHash<int, Connection> m_connections;
    bool m_anotherRunning = false;
};
