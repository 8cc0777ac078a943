# The X display connection watched for its loss: Xlib (SDL's X11 video driver uses the same
# library, loaded at run time).
find_package(X11 REQUIRED)
target_link_libraries(tarvo_platform PUBLIC X11::X11)
