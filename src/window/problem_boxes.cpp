#include "window/problem_boxes.h"

#include "core/messages.h"

namespace co2 {

namespace {

// Clears a guard however the box ends, an exception from inside its nested
// event loop included; otherwise that box could never be shown again.
class GuardScope {
public:
    explicit GuardScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~GuardScope() { m_flag = false; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    bool& m_flag;
};

}  // namespace

ProblemBoxes::ProblemBoxes(MessageBoxService& boxes, std::function<QWidget*(ProblemConcern)> owner)
    : m_boxes(boxes), m_owner(std::move(owner))
{}

// The open boxes close with their holders, so no answer reaches a guard
// that is gone.
ProblemBoxes::~ProblemBoxes() = default;

void ProblemBoxes::show(const SessionProblem& problem)
{
    switch (problem.kind) {
    case ProblemKind::SensorNotFound:
        setSensorMissing(true);
        // The box takes the focus: once told, the user is not asked again
        // every few seconds while the sensor stays away.
        if (m_sensorNotFound.answered) {
            m_sensorNotFound.inputOpenedSince = false;
            return;
        }
        openGuarded(m_sensorNotFound, problem);
        return;
    case ProblemKind::TcpClientOpenError:
        openGuarded(m_tcpClientError, problem);
        return;
    case ProblemKind::TcpServerOpenError:
        openGuarded(m_tcpServerError, problem);
        return;
    case ProblemKind::UnsupportedFirmware:
        showGuarded(m_firmwareShowing, problem);
        return;
    case ProblemKind::LogNotSaved:
        // Without waiting: the readings go on meanwhile.
        m_logNotSaved.reset();
        m_logNotSaved = m_boxes.OpenMessageBox(problem.message.text, problem.message.kind, problem.message.buttons, 0,
                                               m_owner(problem.concern), [](int) {});
        return;
    case ProblemKind::SensorCountChanged:
        if (m_sensorCount.showing)
            return;
        m_sensorCountSaysGone = problem.sensorGone;
        openGuarded(m_sensorCount, problem);
        return;
    case ProblemKind::SettingsFile:
        ShowMessage(m_boxes, problem.message, m_owner(problem.concern));
        return;
    }
}

void ProblemBoxes::showGuarded(bool& showing, const SessionProblem& problem)
{
    if (showing)
        return;
    const GuardScope guard(showing);
    ShowMessage(m_boxes, problem.message, m_owner(problem.concern));
}

void ProblemBoxes::openGuarded(OpenGuard& guard, const SessionProblem& problem)
{
    // Still failing: the box, shown or not, is about this failure now.
    guard.inputOpenedSince = false;
    if (guard.showing)
        return;
    guard.showing = true;
    // The answer may come before OpenMessageBox returns (a service that
    // waits for it); the holder of an answered box is not kept.
    const auto answered = std::make_shared<bool>(false);
    std::unique_ptr<OpenedMessageBox> box;
    const Message& message = problem.message;
    try {
        box = m_boxes.OpenMessageBox(message.text, message.kind, message.buttons, 0, m_owner(problem.concern),
                                     [&guard, answered](int) {
                                         *answered = true;
                                         guard.showing = false;
                                         guard.answered = true;
                                     });
    } catch (...) {
        guard.showing = false;  // a box that failed to open must not block the next one
        throw;
    }
    // An answered box deletes itself; its holder is dropped at the next
    // request, never inside the box's own answer.
    guard.box = *answered ? nullptr : std::move(box);
}

void ProblemBoxes::close(OpenGuard& guard)
{
    guard.box.reset();
    guard.showing = false;
    guard.answered = false;
    guard.inputOpenedSince = false;
}

void ProblemBoxes::setSensorMissing(bool missing)
{
    if (m_sensorMissing == missing)
        return;
    m_sensorMissing = missing;
    if (m_sensorMissingChanged)
        m_sensorMissingChanged();
}

void ProblemBoxes::closeAll()
{
    close(m_sensorNotFound);
    close(m_tcpClientError);
    close(m_tcpServerError);
    close(m_sensorCount);
    m_logNotSaved.reset();
}

void ProblemBoxes::InputOpened(bool localSensor)
{
    m_sensorNotFound.inputOpenedSince = true;
    m_tcpClientError.inputOpenedSince = true;
    if (localSensor)
        m_sensorCount.inputOpenedSince = true;
}

void ProblemBoxes::CloseInputErrors()
{
    if (m_tcpClientError.inputOpenedSince)
        close(m_tcpClientError);
    if (m_sensorNotFound.inputOpenedSince) {
        close(m_sensorNotFound);
        setSensorMissing(false);
    }
    if (m_sensorCountSaysGone && m_sensorCount.inputOpenedSince)
        close(m_sensorCount);
}

}  // namespace co2
