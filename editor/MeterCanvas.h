// The component whose OpenGL frame the level meters are drawn into.
//
// A meter draws only inside a component that derives from MeterCanvas (the
// editor does; tests use a plain component that does); the meter's position
// in that component is where the render pass puts its bar. The class holds
// nothing: it only marks the component.
#pragma once

class MeterCanvas
{
public:
    virtual ~MeterCanvas() = default;

protected:
    MeterCanvas() = default;
};
