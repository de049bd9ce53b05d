// The component that owns the editor's one OpenGL context and tells the
// objects that keep OpenGL resources of their own (the sound-field views'
// ring images) when that context comes into existence and when it is about
// to go away.
//
// Registration: a listener appends itself to `listeners` when it is not
// already in it (addIfNotAlreadyThere) and removes its first occurrence when
// it goes (removeFirstMatchingValue). The list has no lock: it is changed on
// the message thread only, registrations happen before the framework creates
// the context (once the component is showing), and removals after the
// context has been detached. A class derived from this one must therefore
// detach the context (shutdownOpenGL) first thing in its own destructor,
// before any member or child goes, so that openGLContextClosing reaches the
// listeners while they still exist.
//
// The two context callbacks fan out to the listeners, last registered first,
// and do not forward to the framework base, so initialise() and shutdown()
// are never called: all set-up and tear-down happens in the listeners.
// Continuous repainting is on and render() runs once per frame; the editor's
// main component overrides it.
#pragma once

#include <juce_opengl/juce_opengl.h>

class OpenGLComponent : public juce::OpenGLAppComponent
{
public:
    class Listener
    {
    public:
        // OpenGL thread, context active: drop what was made for the context.
        virtual void openGLContextClosing() = 0;
        // OpenGL thread, context active: make what the context needs.
        virtual void newOpenGLContextCreated() = 0;
        virtual ~Listener() = default;
    };

    OpenGLComponent();
    ~OpenGLComponent() override;

    void initialise() override;
    void shutdown() override;
    void render() override;

    // The framework's renderer callbacks, on the OpenGL thread.
    void newOpenGLContextCreated() override;
    void openGLContextClosing() override;

    // Not owned; see the registration rules above.
    juce::Array<Listener*> listeners;

private:
    // Calls the operation on every listener, last registered first. A
    // listener may remove itself, listeners already called, or all of them
    // meanwhile: none is called twice and no index runs past the end. (As
    // with the framework's own listener lists, removing one that has not
    // been called yet shifts the rest; no listener here does that.)
    template <typename Operation>
    void callListeners (Operation&& operation);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLComponent)
};
