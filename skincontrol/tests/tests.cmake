# tests come later
