#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

namespace sorvel::test {

// Two network namespaces of the test's own, "computer" and "peer", each with its loopback up,
// joined by a veth pair whose ends are up and have no address yet; made with iproute2's `ip` and
// removed at the end. With a delay, the two ends are tap devices joined through VDE's switch and
// wirefilter instead, which hold back every packet that long in each direction (the kernel here
// has no netem). A thread enters one with enter(), which holds for the rest of that thread's
// life or until the returned guard goes. Needs root and `ip` (and vde_switch and wirefilter for
// a delay): ready() is false otherwise, and why() says what is missing.
class NetworkNamespaces {
public:
    enum class Side { computer, peer };

    explicit NetworkNamespaces(std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    ~NetworkNamespaces();
    NetworkNamespaces(const NetworkNamespaces&) = delete;
    NetworkNamespaces& operator=(const NetworkNamespaces&) = delete;

    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] const QString& why() const { return m_why; }

    // The side's end of the pair.
    [[nodiscard]] QString device(Side side) const;
    // Runs `ip <arguments>` inside the side's namespace; throws with its error output on failure.
    void ip(Side side, const QStringList& arguments) const;

    // Moves the calling thread into the side's namespace until the guard goes.
    class Inside {
    public:
        Inside(Inside&& other) noexcept;
        ~Inside();
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;
        Inside& operator=(Inside&&) = delete;

    private:
        friend class NetworkNamespaces;
        explicit Inside(int original);
        int m_original = -1;
    };
    [[nodiscard]] Inside enter(Side side) const;
    // The same for a thread of its own that will end there: a callable for that thread to run.
    [[nodiscard]] std::function<void()> joiner(Side side) const;

private:
    [[nodiscard]] QString name(Side side) const;
    void wire(std::chrono::milliseconds delay);
    void unwire();

    QString m_prefix;
    // The switch's socket and both programs' process id files.
    std::unique_ptr<QTemporaryDir> m_wire;
    bool m_ready = false;
    bool m_made = false;
    QString m_why;
};

} // namespace sorvel::test
