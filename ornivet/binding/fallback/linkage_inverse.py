# The linkages' closed-form inverse step by step through the module globals (`np`, `asin`,
# `sqrt` and the rotation helpers, found by name at each use), for the calls the native path
# does not take.


# Actuator rates per platform rate (M) at a pose: each rod keeps its length.
def rate_map(fallbacks, self, target_rc1, target_rc2, joint_position_l, joint_position_r,
             second_angle):
    target_ra1 = self.initial_ra1
    target_ra2 = self.initial_ra2
    single_rotation_matrix_l = single_radian_rotation_matrix(joint_position_l)
    single_rotation_matrix_r = single_radian_rotation_matrix(joint_position_r)
    target_rb1 = target_ra1 + np.dot(single_rotation_matrix_l, self.initial_rb1 - self.initial_ra1)
    target_rb2 = target_ra2 + np.dot(single_rotation_matrix_r, self.initial_rb2 - self.initial_ra2)
    r_bar1 = target_rb1 - target_ra1
    r_bar2 = target_rb2 - target_ra2
    r_rod1 = target_rc1 - target_rb1
    r_rod2 = target_rc2 - target_rb2
    s11 = np.array([0, 1, 0])
    s21 = np.array([0, 1, 0])
    Jx = np.array([
        r_rod1.tolist() + np.cross(target_rc1, r_rod1).tolist(),
        r_rod2.tolist() + np.cross(target_rc2, r_rod2).tolist(),
    ])
    J_theta = np.array([
        [np.dot(s11, np.cross(r_bar1, r_rod1)), 0],
        [0, np.dot(s21, np.cross(r_bar2, r_rod2))],
    ])
    G_matrix = np.transpose(np.array([
        [0, 0, 0, np.cos(second_angle), 0, -np.sin(second_angle)],
        [0, 0, 0, 0, 1, 0],
    ]))
    return np.dot(np.linalg.inv(J_theta), np.dot(Jx, G_matrix))


def two_chain_inverse(fallbacks, self, first_angle, second_angle, first_rate, second_rate,
                      first_torque, second_torque):
    rotation_matrix = radian_to_rotation_matrix(first_angle, second_angle)
    target_rc1 = np.dot(rotation_matrix, self.initial_rc1)
    target_rc2 = np.dot(rotation_matrix, self.initial_rc2)
    target_ra1 = self.initial_ra1
    target_ra2 = self.initial_ra2
    a1 = (target_rc1 - target_ra1)[0]
    a2 = (target_rc2 - target_ra2)[0]
    b1 = (target_ra1 - target_rc1)[2]
    b2 = (target_ra2 - target_rc2)[2]
    norm_1 = np.linalg.norm(target_rc1 - target_ra1, ord=2)
    norm_2 = np.linalg.norm(target_rc2 - target_ra2, ord=2)
    c1 = (self.length_rod1**2 - self.length_bar1**2 - norm_1**2) / (2 * self.length_bar1)
    c2 = (self.length_rod2**2 - self.length_bar2**2 - norm_2**2) / (2 * self.length_bar2)
    joint_position_l = asin(
        (b1 * c1 + sqrt(b1**2 * c1**2 - (a1**2 + b1**2) * (c1**2 - a1**2))) / (a1**2 + b1**2)
    ) - np.deg2rad(self.initial_offset)
    joint_position_r = asin(
        (b2 * c2 + sqrt(b2**2 * c2**2 - (a2**2 + b2**2) * (c2**2 - a2**2))) / (a2**2 + b2**2)
    ) - np.deg2rad(self.initial_offset)
    M = fallbacks["rate_map"](fallbacks, self, target_rc1, target_rc2, joint_position_l,
                              joint_position_r, second_angle)
    platform_velocity = np.array([first_rate, second_rate])
    joint_velocity_l, joint_velocity_r = M.dot(platform_velocity)
    platform_torque = np.array([first_torque, second_torque])
    joint_torque_l, joint_torque_r = np.transpose(np.linalg.inv(M)).dot(platform_torque)
    return (joint_position_l, joint_position_r, joint_velocity_l, joint_velocity_r,
            joint_torque_l, joint_torque_r)


def roll_then_pitch_inverse(fallbacks, self, pitch_deg, roll_deg, pitch_rate_deg, roll_rate_deg,
                            pitch_torque, roll_torque):
    """The ankle's and the neck's steps: roll about x first, pitch about y second."""
    position_pitch = np.deg2rad(pitch_deg)
    position_roll = np.deg2rad(roll_deg)
    velocity_pitch = np.deg2rad(pitch_rate_deg)
    velocity_roll = np.deg2rad(roll_rate_deg)
    return fallbacks["two_chain_inverse"](fallbacks, self, position_roll, position_pitch,
                                          velocity_roll, velocity_pitch, roll_torque,
                                          pitch_torque)


def ankle_inverse(fallbacks, self, *platform):
    q_l, q_r, v_l, v_r, t_l, t_r = fallbacks["roll_then_pitch_inverse"](fallbacks, self, *platform)
    if self.isLeft:
        return (np.rad2deg(q_l), np.rad2deg(q_r), np.rad2deg(v_l), np.rad2deg(v_r), t_l, t_r)
    return (np.rad2deg(q_r), np.rad2deg(q_l), np.rad2deg(v_r), np.rad2deg(v_l), t_r, t_l)


def wrist_inverse(fallbacks, self, wrist_position_roll_deg, wrist_position_pitch_deg,
                  wrist_velocity_roll_deg, wrist_velocity_pitch_deg, wrist_torque_roll,
                  wrist_torque_pitch):
    if self.isLeft:
        wrist_position_pitch = np.deg2rad(-1 * wrist_position_pitch_deg)
        wrist_position_roll = np.deg2rad(wrist_position_roll_deg)
        wrist_velocity_pitch = np.deg2rad(-1 * wrist_velocity_pitch_deg)
        wrist_velocity_roll = np.deg2rad(wrist_velocity_roll_deg)
        wrist_torque_pitch = -1 * wrist_torque_pitch
    else:
        wrist_position_pitch = np.deg2rad(wrist_position_pitch_deg)
        wrist_position_roll = np.deg2rad(-1 * wrist_position_roll_deg)
        wrist_velocity_pitch = np.deg2rad(wrist_velocity_pitch_deg)
        wrist_velocity_roll = np.deg2rad(-1 * wrist_velocity_roll_deg)
        wrist_torque_roll = -1 * wrist_torque_roll
    q_l, q_r, v_l, v_r, t_l, t_r = fallbacks["two_chain_inverse"](
        fallbacks, self, wrist_position_pitch, wrist_position_roll, wrist_velocity_pitch,
        wrist_velocity_roll, wrist_torque_pitch, wrist_torque_roll)
    return (np.rad2deg(q_r), np.rad2deg(-1 * q_l), np.rad2deg(v_r), np.rad2deg(-1 * v_l), t_r,
            -1 * t_l)


# Chain 1's angle, rate and torque all negated, so each rate is the derivative of its angle.
def neck_inverse(fallbacks, self, *platform):
    q_l, q_r, v_l, v_r, t_l, t_r = fallbacks["roll_then_pitch_inverse"](fallbacks, self, *platform)
    return (-1 * np.rad2deg(q_l), -1 * (-1 * np.rad2deg(q_r)), -1 * np.rad2deg(v_l),
            np.rad2deg(v_r), -1 * t_l, t_r)
