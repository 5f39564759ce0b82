int qm_placeholder() { return 0; }
