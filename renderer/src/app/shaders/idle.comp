#version 450
// The idle dispatch: one invocation that does nothing, so that the GPU keeps a little work
// between frames and does not drop its clocks.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
void main() {}
