#pragma once
// Lets pending events (window messages) be handled once, when an application object exists.
void processMessages();
