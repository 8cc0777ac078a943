namespace tarvoui::engine { void register_event_element_kinds() {} }
