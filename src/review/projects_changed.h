#pragma once
// What a review window may ask of the main window: reload its project selector after the projects changed.

class ProjectsChanged
{
  public:
    virtual ~ProjectsChanged() = default;
    virtual void dades_combobox() = 0;
};
