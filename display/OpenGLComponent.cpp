#include "display/OpenGLComponent.h"

OpenGLComponent::OpenGLComponent() = default;

OpenGLComponent::~OpenGLComponent()
{
    // A derived class has detached already; for a plain instance this is
    // the first chance, before the list goes.
    shutdownOpenGL();
}

void OpenGLComponent::initialise() {}

void OpenGLComponent::shutdown() {}

void OpenGLComponent::render() {}

template <typename Operation>
void OpenGLComponent::callListeners (Operation&& operation)
{
    for (int i = listeners.size(); i > 0; --i)
    {
        if (i > listeners.size())
        {
            i = listeners.size();

            if (i == 0)
                break;
        }

        operation (*listeners.getUnchecked (i - 1));
    }
}

void OpenGLComponent::newOpenGLContextCreated()
{
    callListeners ([] (Listener& listener) { listener.newOpenGLContextCreated(); });
}

void OpenGLComponent::openGLContextClosing()
{
    callListeners ([] (Listener& listener) { listener.openGLContextClosing(); });
}
