#pragma once
// Action, Sessions: how many sessions of the signed-on user an import run uses at once (default
// 1). Over a slow link every call waits for its answer, so K sessions keep about K records under
// way; the further sessions sign on with the codes the user signed on with.
#include <QMenu>

class SessionsMenu : public QMenu {
public:
    explicit SessionsMenu(QWidget* parent = nullptr);
    int sessions() const { return sessions_; }
    void setSessions(int sessions);

private:
    int sessions_ = 1;
};
